// replikat-company: makes and fills company folders from the command line.
#include "commands.h"

#include "stockdata/datapath.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace replikat::admin;

namespace {

// name is compared exactly, case included, with the first argument. run is called with the
// arguments after it.
struct Command {
    const char* name;
    int (*run)(const QStringList& args);
    // Shown under "Commands:" in --help: the synopsis, then indented lines of description.
    const char* help;
};

// One row per command; --help lists them in this order.
const Command kCommands[] = {
    {"create", runCreate,
     "create DIR --name NAME [--qty-dp N] [--unit-dp N] [--data-version V]\n"
     "    Make a new, empty company in DIR (defaults: 2, 2, 12).\n"},
    {"add-user", runAddUser,
     "add-user DIR USER\n"
     "    Add a user. The password is read from the terminal without echo (asked twice),\n"
     "    or as the first line of standard input when that is not a terminal. End of\n"
     "    input without a line is refused; an empty line sets an empty password.\n"},
    {"passwd", runPasswd,
     "passwd DIR USER\n"
     "    Give a user a new password, read as add-user reads it. A session already open\n"
     "    goes on.\n"},
    {"remove-user", runRemoveUser,
     "remove-user DIR USER\n"
     "    Take a user out of the company. Refused while that user is logged in (23) and\n"
     "    for the company's last user.\n"},
    {"users", runUsers,
     "users DIR\n"
     "    Print the company's users, one a line.\n"},
    {"import", runImport,
     "import DIR FILE.csv\n"
     "    Add the stock records of a CSV file (header row of field names, UTF-8).\n"
     "    All or nothing: a bad row stops the import and names its line. A cell that\n"
     "    export guarded with a leading ' gets its text back.\n"},
    {"export", runExport,
     "export DIR [FILE.csv]\n"
     "    Write every stock record as CSV to FILE.csv or to standard output. Text cells\n"
     "    beginning with = + - @ tab or CR get a leading ' so spreadsheets do not run\n"
     "    them. FILE.csv is replaced only when the whole export was written.\n"},
    {"show", runShow,
     "show DIR CODE\n"
     "    Print every field of one record as NAME=VALUE lines (line breaks as \\n,\n"
     "    backslashes as \\\\).\n"},
    {"check", runCheck,
     "check DIR\n"
     "    Check every page and index of the company: prints \"ok\", or what is damaged\n"
     "    with exit status 1.\n"},
    {"demo", runDemo,
     "demo DIR [--practice]\n"
     "    Make the demo company (data version 12), or with --practice the practice\n"
     "    company (data version 11). User MANAGER, empty password.\n"},
    {"generate", runGenerate,
     "generate DIR --records N [--seed S]\n"
     "    Make a large synthetic company for benchmarks (the same S gives the same data).\n"
     "    User MANAGER, empty password. Counts the records written on a terminal.\n"},
    {"duplicate", runDuplicate,
     "duplicate DIR TEMPLATE [--count N | --from FILE.csv] [--user NAME] [--multiplier X]\n"
     "          [--delimiter D] [--suffix-length N] [--template-prefix P]\n"
     "    Make copies of a template as the window's Save does, under the next free codes,\n"
     "    with the duplication options the window keeps for you (the flags override them;\n"
     "    defaults: 1 copy, user MANAGER). A copy's code is refused as a template. A code\n"
     "    another user takes meanwhile moves the copy on to the next free one. --from makes\n"
     "    one copy per CSV row (see /usr/share/doc/replikat/README.md). The password is\n"
     "    read like add-user's, asked once. A bad row stops there; the copies made stay.\n"},
    {"log", runLog,
     "log DIR [--since DATE] [--csv] [--recosts]\n"
     "    Print the log of copies made and then of products recosted (UTC times), from\n"
     "    DATE on (YYYY-MM-DD or YYYY-MM-DDTHH:MM, local time). --recosts prints only the\n"
     "    recosts. --csv writes the copies, or with --recosts the recosts, as CSV.\n"},
    {"recost", runRecost,
     "recost DIR [--code CODE...] [--template T] [--multiplier X] [--dry-run] [--csv]\n"
     "       [--user NAME]\n"
     "    Recompute the cost prices of products with a BOM from their components' last\n"
     "    purchase prices, as a copy is costed, sub-assemblies first; with --multiplier the\n"
     "    sales price becomes cost x X. --code (repeatable, or several codes after it) and\n"
     "    --template (T and its copies T-001...) choose the products; the sub-assemblies\n"
     "    below them come along. Prints each product that changes; --dry-run writes\n"
     "    nothing. The changes are written all together or not at all, each with a row in\n"
     "    the log. A product in a cycle of BOMs or with an unknown component is named and\n"
     "    left as it is. The password is read like duplicate's.\n"},
};

// After the commands in --help; the manual page is made from --help.
const char* const kHelpDetails =
    "\n"
    "Options:\n"
    "  -h, --help     Show this help and exit; after a command, that command's usage.\n"
    "  -v, --version  Show the version and exit.\n"
    "\n"
    "A company is a folder holding one SQLite database, company.sqlite. Replikat opens it\n"
    "with replikat --company DIR or from its data path window.\n"
    "\n"
    "DIR may also be a company on a PostgreSQL server,\n"
    "postgresql://[user@]host[:port]/database: create makes the company's tables in that\n"
    "existing, empty database. Give the server's password through ~/.pgpass or PGPASSWORD;\n"
    "an address with a password is refused, since others may see it in the process list.\n"
    "\n"
    "Examples:\n"
    "  replikat-company demo ~/companies/demo\n"
    "      Make a copy of the demo company to try things on.\n"
    "  replikat-company create ~/companies/acme --name \"Acme Tables Ltd\"\n"
    "      Make an empty company.\n"
    "  replikat-company add-user ~/companies/acme MANAGER\n"
    "      Give it a user; the password is asked for.\n"
    "  replikat-company passwd ~/companies/acme MANAGER\n"
    "      Give that user a new password.\n"
    "  replikat-company import ~/companies/acme stock.csv\n"
    "      Fill it from a spreadsheet's CSV file.\n"
    "  replikat-company create postgresql://db.example/acme --name \"Acme Tables Ltd\"\n"
    "      Make a company in the empty database acme on a server, for several workstations.\n"
    "\n"
    "Exit status:\n"
    "  0 done, 1 failed, 2 wrong usage.\n"
    "\n"
    "See also:\n"
    "  replikat(1), the program that makes the copies.\n";

// The help lines of one command, indented by two more spaces than the table shows.
void printCommandHelp(const char* help) {
    // The text is walked piece by piece. Each piece up to a newline, or to the end when none is
    // left, is printed after two spaces. A trailing newline ends the loop, because the pointer
    // then lands on the terminating zero, so no empty line is added.
    const char* line = help;
    while (*line) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
        // The precision in "%.*s" limits printing to length characters, so the newline itself is
        // not printed twice.
        std::fprintf(stdout, "  %.*s\n", static_cast<int>(length), line);
        line += length + (end ? 1 : 0);
    }
}

// The usage of one command, for COMMAND --help.
void printUsage(const Command& c) {
    // Here the help text is printed as stored, with no extra indent, after the fixed prefix.
    std::fputs("Usage: replikat-company ", stdout);
    std::fputs(c.help, stdout);
    std::fputs("\nExit status: 0 done, 1 failed, 2 wrong usage.\n", stdout);
}

// Edits (insert, delete, replace, swap of neighbours) from `a` to `b`.
int editDistance(const QString& a, const QString& b) {
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    // The table has (n+1) × (m+1) cells. d[i][j] is the distance between the first i characters of
    // a and the first j of b. Row 0 and column 0 hold pure deletions and insertions: d[3][0] is 3.
    std::vector<std::vector<int>> d(static_cast<size_t>(n + 1), std::vector<int>(m + 1));
    for (int i = 0; i <= n; ++i)
        d[i][0] = i;
    for (int j = 0; j <= m; ++j)
        d[0][j] = j;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // Each cell takes the cheapest of three moves: a deletion, an insertion, or a match or
            // replacement, where a match costs 0.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbours written the other way round cost one edit instead of two: "cerate" to
            // "create" gives 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

// The command a mistyped name most likely meant, or "" when none is near.
QString nearestCommand(const QString& typed) {
    QString best;
    int bestDistance = 0;
    // The typed name is lowercased first, so "DUPLICATE" is still found.
    const QString lower = typed.toLower();
    for (const Command& c : kCommands) {
        const QString name = QLatin1String(c.name);
        // A typed prefix of at least two characters counts as distance 1 whatever the name's
        // length, so "dup" finds duplicate. A single character is compared in full.
        const int distance =
            name.startsWith(lower) && lower.size() >= 2 ? 1 : editDistance(lower, name);
        // Only a strictly smaller distance replaces the best, so ties keep the command listed
        // first. "re" is a prefix of both remove-user and recost, and remove-user wins. The limit
        // below lets "users" be one edit off and "duplicate" three.
        if (best.isEmpty() || distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    // Up to a third of the name may be wrong.
    return bestDistance <= std::max<qsizetype>(1, best.size() / 3) ? best : QString();
}

void printHelp() {
    // The top of the help is printed before the command table, then kHelpDetails after it.
    std::fputs("Usage: replikat-company COMMAND ...\n"
               "\n"
               "Makes and fills Replikat company folders.\n"
               "\n"
               "Commands:\n",
               stdout);
    for (const Command& c : kCommands)
        printCommandHelp(c.help);
    std::fputs(kHelpDetails, stdout);
}

int run(const QStringList& args) {
    // An empty command line is a usage error, exit status 2.
    if (args.isEmpty())
        return usage(QStringLiteral("no command given"));
    const QString command = args.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        // help, --help and -h are taken only as the first argument. There they print the whole
        // help and succeed.
        printHelp();
        return kOk;
    }
    if (command == QLatin1String("--version") || command == QLatin1String("-v")) {
        // The version is the REPLIKAT_VERSION macro, joined to the text when compiled.
        std::fputs("replikat-company " REPLIKAT_VERSION "\n", stdout);
        return kOk;
    }
    // Before any command runs, whatever it parses: the command line of a running program is
    // readable by every user of the computer.
    for (const QString& arg : args) {
        // The command name is checked as well, so an address problem is reported even before an
        // unknown command would be.
        if (const QString problem = addressProblem(arg); !problem.isEmpty())
            return usage(problem);
    }
    for (const Command& c : kCommands) {
        if (command != QLatin1String(c.name))
            continue;
        // COMMAND --help answers before anything is checked or asked.
        const QStringList rest = args.mid(1);
        // Any argument after the command that equals --help or -h counts, wherever it stands. Even
        // a value given to an option shows the usage instead of running the command.
        if (rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"))) {
            printUsage(c);
            return kOk;
        }
        // The command's own status is returned unchanged. main then passes it through
        // finishOutput.
        return c.run(rest);
    }
    // Only a name that matches no command gets a suggestion. Without one, the plain message is
    // used.
    const QString nearest = nearestCommand(command);
    if (!nearest.isEmpty())
        return usage(QStringLiteral("unknown command %1 (did you mean %2?)").arg(command, nearest));
    return usage(QStringLiteral("unknown command %1").arg(command));
}

} // namespace

int main(int argc, char** argv) {
    // QCoreApplication is made first because arguments() reads the command line through it.
    // removeFirst then drops the program's own name.
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    // Every exit goes through finishOutput, so output a command buffered is flushed and a lost
    // write turns the status into a failure.
    return finishOutput(run(args));
}
