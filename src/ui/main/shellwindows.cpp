/*
 * Builds the program's small modal dialogs: options, the Sage data path, login, help, about and
 * news, plus the message box the other dialogs use for errors. Each dialog is a ShellDialog whose
 * form gets its rows from the calling method; nothing is kept once that method returns. The
 * results go into the shared Session and SettingsStore held by reference, and only when the dialog
 * is accepted. Message turns a style code into an icon and, for questions only, a Yes/No answer.
 */
#include "shellwindows.h"

#include "core/duplicationoptions.h"
#include "core/session.h"
#include "settings/settingsstore.h"
#include "stockdata/companystore.h"
#include "support/updatecheck.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace replikat {
namespace {

// A dialog with a form and OK/Cancel; the caller adds the rows.
struct ShellDialog {
    QDialog dialog;
    QFormLayout* form = nullptr;
    QDialogButtonBox* buttons = nullptr;

    // The layout and the button box are parented to the embedded dialog, so every widget added
    // here or by callers is destroyed with the ShellDialog when it leaves scope.
    ShellDialog(QWidget* owner, const QString& title, bool withCancel = true) : dialog(owner) {
        dialog.setWindowTitle(title);
        dialog.setModal(true);
        auto* layout = new QVBoxLayout(&dialog);
        form = new QFormLayout;
        layout->addLayout(form);
        buttons = new QDialogButtonBox(withCancel ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                                  : QDialogButtonBox::Ok,
                                       &dialog);
        buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOk"));
        // button() returns null for a button the box lacks, so the Cancel name is only set when a
        // Cancel button was created.
        if (withCancel)
            buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    }
    // Escape and the window's close button reject the dialog, so they count as Cancel and give
    // false.
    bool run() { return dialog.exec() == QDialog::Accepted; }
};

// Joins the name onto the executable's folder, e.g. "demo" becomes <appdir>/companies/demo.
QString bundledCompany(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("companies/") + name);
}

} // namespace

ShellWindows::ShellWindows(Session& session, SettingsStore& settings)
    : session_(session), settings_(settings) {}

void ShellWindows::ShowOptions(QWidget* owner) {
    ShellDialog d(owner, QStringLiteral("Options"));
    d.dialog.setObjectName(QStringLiteral("frmOptions"));
    const DuplicationOptions options = settings_.LoadOptions();
    // Six slots so that the indexes 1 to 5 match the option item numbers; slot 0 stays null and is
    // never read.
    QLineEdit* boxes[6] = {};
    for (int i = 1; i <= 5; ++i) {
        boxes[i] = new QLineEdit(options.item(i), &d.dialog);
        boxes[i]->setObjectName(QStringLiteral("txtBox_%1").arg(i));
        // Items 3 and 4 take a single character only.
        if (i == 3 || i == 4)
            boxes[i]->setMaxLength(1);
        d.form->addRow(DuplicationOptionCaption(i), boxes[i]);
    }
    if (!d.run())
        return;
    // The saved options are built only from the five boxes, so any item outside 1 to 5 stays at
    // its default.
    DuplicationOptions edited;
    for (int i = 1; i <= 5; ++i)
        edited.setItem(i, boxes[i]->text());
    // When the save fails, the options on disk stay as they were and the store's last error is
    // shown.
    if (!settings_.SaveOptions(edited))
        Message(owner, settings_.LastError(), QStringLiteral("Options"), StyleCritical);
}

void ShellWindows::ShowPath(QWidget* owner) {
    ShellDialog d(owner, QStringLiteral("Sage Line 50 Data Path"));
    d.dialog.setObjectName(QStringLiteral("frmPath"));
    auto* path = new QLineEdit(session_.SageDataPath, &d.dialog);
    path->setObjectName(QStringLiteral("txtPath"));
    path->setMinimumWidth(360);
    auto* company = new QLabel(&d.dialog);
    company->setObjectName(QStringLiteral("txtCompany"));
    // Reads the company from the trimmed text on every change, so the label follows each
    // keystroke; a folder that cannot be read leaves the label blank.
    auto refresh = [path, company] {
        const CompanyInfo info = ReadCompanyInfo(path->text().trimmed());
        company->setText(info.ok ? info.name + QStringLiteral(" (version ") + info.dataVersion +
                                       QLatin1Char(')')
                                 : QString());
    };
    refresh();
    QObject::connect(path, &QLineEdit::textChanged, company, refresh);
    auto* row = new QHBoxLayout;
    row->addWidget(path);
    auto addButton = [&](const char* name, const QString& caption) {
        auto* button = new QPushButton(caption, &d.dialog);
        button->setObjectName(QLatin1String(name));
        // Without this, Enter in the path box could press one of these buttons instead of OK.
        button->setAutoDefault(false);
        row->addWidget(button);
        return button;
    };
    QObject::connect(addButton("cmdBrowse", QStringLiteral("Browse")), &QPushButton::clicked,
                     &d.dialog, [&d, path] {
                         // The browser opens at the typed path; cancelling it returns an empty
                         // string, which leaves the path as it was.
                         const QString dir = QFileDialog::getExistingDirectory(
                             &d.dialog, QStringLiteral("Sage Data Path"), path->text());
                         if (!dir.isEmpty())
                             path->setText(QDir::toNativeSeparators(dir));
                     });
    QObject::connect(addButton("cmdDemo", QStringLiteral("Demo")), &QPushButton::clicked, &d.dialog,
                     [path] { path->setText(bundledCompany(QStringLiteral("demo"))); });
    QObject::connect(addButton("cmdPractice", QStringLiteral("Practice")), &QPushButton::clicked,
                     &d.dialog,
                     [path] { path->setText(bundledCompany(QStringLiteral("practice"))); });
    d.form->addRow(QStringLiteral("Sage Path"), row);
    d.form->addRow(QStringLiteral("Company"), company);
    // A folder with no company shows a warning and opens the same dialog again with the text kept.
    // Only Cancel or a valid folder ends the loop, and the session and settings change only in the
    // second case.
    for (;;) {
        if (!d.run())
            return;
        const QString chosen = path->text().trimmed();
        if (IsCompanyFolder(chosen)) {
            session_.SageDataPath = chosen;
            settings_.Write(QStringLiteral("DataPath"), chosen);
            return;
        }
        Message(&d.dialog, QStringLiteral("There is no company in this folder."),
                QStringLiteral("Sage Line 50 Data Path"), StyleExclamation);
    }
}

void ShellWindows::ShowLogin(QWidget* owner) {
    ShellDialog d(owner, QStringLiteral("Login"));
    d.dialog.setObjectName(QStringLiteral("frmLogin"));
    // An unreadable path gives an empty name, so a plain caption is shown in its place.
    const QString name = ReadCompanyInfo(session_.SageDataPath).name;
    d.form->addRow(new QLabel(name.isEmpty() ? QStringLiteral("Company Name") : name));
    auto* user = new QLineEdit(session_.SageUserCode, &d.dialog);
    user->setObjectName(QStringLiteral("txtUsercode"));
    auto* password = new QLineEdit(&d.dialog);
    password->setObjectName(QStringLiteral("txtPassword"));
    password->setEchoMode(QLineEdit::Password);
    d.form->addRow(QStringLiteral("User Name"), user);
    d.form->addRow(QStringLiteral("Password"), password);
    // The user code is filled in beforehand, so typing starts in the password box.
    password->setFocus();
    if (!d.run()) {
        // The flag tells callers that the login was cancelled; the stored user code and password
        // are left unchanged.
        session_.LoginCancelled = true;
        return;
    }
    session_.LoginCancelled = false;
    session_.SageUserCode = user->text().trimmed();
    // The password is kept exactly as typed, while the user code is trimmed.
    session_.SagePassword = password->text();
}

void ShellWindows::ShowHelp(QWidget* owner) {
    ShellDialog d(owner, QStringLiteral("Documentation"), false);
    d.dialog.setObjectName(QStringLiteral("frmHelp"));
    d.form->addRow(new QLabel(
        QStringLiteral("Select a template product, click New, adjust the copy and click Save.")));
    d.run();
}

void ShellWindows::ShowAbout(QWidget* owner) {
    ShellDialog d(owner, QStringLiteral("About"), false);
    d.dialog.setObjectName(QStringLiteral("frmAbout"));
    d.form->addRow(new QLabel(QCoreApplication::applicationName()));
    d.form->addRow(
        new QLabel(QStringLiteral("Version: ") + QCoreApplication::applicationVersion()));
    d.run();
}

void ShellWindows::RunNewsCheck(QWidget* owner, bool modal, std::function<void(bool)> onExit) {
    // Nothing is fetched here: without a full news window every check ends with no update.
    if (modal) {
        ShellDialog d(owner, QStringLiteral("News"), false);
        d.dialog.setObjectName(QStringLiteral("frmGetRss"));
        const QString known = session_.NewVersionText;
        d.form->addRow(new QLabel(known.isEmpty() ? QStringLiteral("No program update is known.")
                                                  : QStringLiteral("Version ") + known +
                                                        QStringLiteral(" is available.")));
        d.run();
        // The callback gets true only when a new version text was already known to the session.
        if (onExit)
            onExit(!known.isEmpty());
        return;
    }
    // Without the modal window nothing is shown, and the callback is told at once that there is no
    // update.
    if (onExit)
        onExit(false);
}

int ShellWindows::Message(QWidget* owner, const QString& prompt, const QString& title, int style) {
    QMessageBox box(owner);
    box.setWindowTitle(title);
    box.setText(prompt);
    // Question is the only style with Yes/No buttons and its own return; every other style,
    // unknown codes included, shows one OK button and returns AnswerOk.
    switch (style) {
    case StyleCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case StyleQuestion:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? AnswerYes : AnswerNo;
    case StyleExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    default:
        box.setIcon(QMessageBox::Information);
        break;
    }
    box.exec();
    return AnswerOk;
}

} // namespace replikat
