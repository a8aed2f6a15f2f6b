/*
 * A data path chooser: the user types or picks a company folder or a server address, sees the
 * company name and version read through a replaceable reader, and keeps a quick access list of
 * companies. A local path is read as soon as it changes, but an address is read only once typing
 * pauses, through a single-shot timer, and a password typed inside an address is moved into the
 * masked password box. OK checks the target, then saves the quick access list, the recent list and
 * the DataPath setting. Only after that does it store the server passwords held during this
 * showing and update the session. Cancel changes neither the settings nor the session.
 */
#include "frmpath.h"
#include "plaintext.h"

#include "core/session.h"
#include "main/colours.h"
#include "seam/windowseam.h"
#include "settings/settingsstore.h"
#include "stockdata/datapath.h"
#include "support/programfolders.h"
#include "support/programsupport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace replikat {
namespace {

// Column 2 shows DisplayDataPath of an entry's path, while its raw path is kept under this role;
// lookups, clicks and saving all use the role value.
constexpr int kPathRole = Qt::UserRole;
// A server is asked once typing pauses, not at every key.
constexpr int kAddressPauseMs = 400;

// The filters are joined with ";;", the separator QFileDialog expects. Cancelling the dialog gives
// an empty string, and cmdBrowse_Click then changes nothing.
QString DefaultBrowse(QWidget* parent, const QString& startFolder, const QStringList& filters) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Sage Line 50 Data Path"),
                                        startFolder, filters.join(QStringLiteral(";;")));
}

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& caption,
                       const QString& tip) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    if (!tip.isEmpty())
        button->setToolTip(tip);
    // With auto-default off, a focused button does not become the default, so Enter in a box
    // always presses OK.
    button->setAutoDefault(false);
    return button;
}

} // namespace

FrmPath::FrmPath(Session& session, SettingsStore& settings, const QString& companiesFolder,
                 QWidget* parent)
    : SecondaryWindow(parent), session_(session), settings_(settings),
      companiesFolder_(companiesFolder), browse_(&DefaultBrowse), reader_(&ReadCompanyInfo) {
    setObjectName(QStringLiteral("frmPath"));
    setWindowTitle(QStringLiteral("Sage Line 50 Data Path"));

    lblPath = NewLabel(QStringLiteral("lblPath"), QStringLiteral("Sage Path"));
    txtPath = new QLineEdit(this);
    txtPath->setObjectName(QStringLiteral("txtPath"));
    lblCompany = NewLabel(QStringLiteral("lblCompany"), QStringLiteral("Company"));
    txtCompany = new QLineEdit(this);
    ShowToolTipsAsPlainText(txtCompany); // the tip carries the reason a path was refused
    txtCompany->setObjectName(QStringLiteral("txtCompany"));
    lblVer = NewLabel(QStringLiteral("lblVer"), QStringLiteral("Version"));
    txtVer = new QLineEdit(this);
    txtVer->setObjectName(QStringLiteral("txtVer"));
    // Both boxes only show what was read: they take no typing and no focus.
    for (QLineEdit* shown : {txtCompany, txtVer}) {
        shown->setReadOnly(true);
        shown->setFocusPolicy(Qt::NoFocus);
        QPalette p = shown->palette();
        p.setColor(QPalette::Base, ReadOnlyColour);
        shown->setPalette(p);
    }
    lblPath->setBuddy(txtPath);
    // Read-only and out of the tab order, but still read out under their captions.
    lblCompany->setBuddy(txtCompany);
    lblVer->setBuddy(txtVer);
    lblPassword = NewLabel(QStringLiteral("lblPassword"), QStringLiteral("Server Password"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    lblPassword->setBuddy(txtPassword);
    txtVer->setMaximumWidth(80);

    lblQAL = NewLabel(QStringLiteral("lblQAL"), QStringLiteral("Quick Access List"));
    lviMain = new QTreeWidget(this);
    lviMain->setObjectName(QStringLiteral("lviMain"));
    ShowItemToolTipsAsPlainText(lviMain);
    lviMain->setHeaderLabels(
        {QStringLiteral("Company Name"), QStringLiteral("Version"), QStringLiteral("Data Path")});
    lviMain->setRootIsDecorated(false);
    lviMain->setAllColumnsShowFocus(true);
    lviMain->setUniformRowHeights(true);
    lviMain->header()->setStretchLastSection(true);
    lviMain->setColumnWidth(0, 200);
    lviMain->setColumnWidth(1, 60);
    lviMain->setMinimumHeight(140);
    connect(lviMain, &QTreeWidget::itemClicked, this, &FrmPath::lviMain_ItemClick);
    lviMain->installEventFilter(this); // Delete takes an entry out
    lblQAL->setBuddy(lviMain);

    cmdBrowse = NewButton(this, QStringLiteral("cmdBrowse"), QStringLiteral("Browse"),
                          QStringLiteral("Click this button to browse for the Sage data path."));
    cmdDemo =
        NewButton(this, QStringLiteral("cmdDemo"), QStringLiteral("Demo"),
                  QStringLiteral("Click this button to load the path to the Sage Demo Data."));
    cmdPractice =
        NewButton(this, QStringLiteral("cmdPractice"), QStringLiteral("Practice"),
                  QStringLiteral("Click this button to load the path to the Sage Practice Data."));
    cmdLast = NewButton(this, QStringLiteral("cmdLast"), QStringLiteral("Last"),
                        QStringLiteral("Click this button to load the path to the Last Company "
                                       "that was accessed by Sage on this computer."));
    cmdAll = NewButton(this, QStringLiteral("cmdAll"), QStringLiteral("Get All"),
                       QStringLiteral("Click this button to add all your companies to the quick "
                                      "access company selection list"));
    cmdAdd = NewButton(this, QStringLiteral("cmdAdd"), QStringLiteral("Add"), QString());
    cmdOk = NewButton(this, QStringLiteral("cmdOk"), QStringLiteral("OK"),
                      QStringLiteral("Click this button to use the path entered above."));
    cmdOk->setDefault(true);
    cmdCancel = NewButton(this, QStringLiteral("cmdCancel"), QStringLiteral("Cancel"),
                          QStringLiteral("Click this button to exit this dialog without making "
                                         "any changes."));

    // Each change stops the timer and starts it again, so an address is read once, 400 ms after
    // the last key.
    infoTimer_ = new QTimer(this);
    infoTimer_->setSingleShot(true);
    infoTimer_->setInterval(kAddressPauseMs);
    connect(infoTimer_, &QTimer::timeout, this, &FrmPath::ShowCompanyInfoNow);
    // A change of password also reads the company again, so a retyped password is tried.
    connect(txtPath, &QLineEdit::textChanged, this, &FrmPath::ShowCompanyInfo);
    connect(txtPassword, &QLineEdit::textChanged, this, &FrmPath::ShowCompanyInfo);
    connect(cmdBrowse, &QPushButton::clicked, this, &FrmPath::cmdBrowse_Click);
    connect(cmdDemo, &QPushButton::clicked, this, &FrmPath::cmdDemo_Click);
    connect(cmdPractice, &QPushButton::clicked, this, &FrmPath::cmdPractice_Click);
    connect(cmdLast, &QPushButton::clicked, this, &FrmPath::cmdLast_Click);
    connect(cmdAll, &QPushButton::clicked, this, &FrmPath::cmdAll_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &FrmPath::cmdAdd_Click);
    connect(cmdOk, &QPushButton::clicked, this, &FrmPath::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &FrmPath::cmdCancel_Click);

    auto* grid = new QGridLayout;
    grid->addWidget(lblPath, 0, 0);
    grid->addWidget(txtPath, 0, 1, 1, 3);
    grid->addWidget(cmdBrowse, 0, 4);
    grid->addWidget(lblCompany, 1, 0);
    grid->addWidget(txtCompany, 1, 1);
    grid->addWidget(lblVer, 1, 2);
    grid->addWidget(txtVer, 1, 3);
    grid->addWidget(lblPassword, 2, 0);
    grid->addWidget(txtPassword, 2, 1, 1, 3);
    grid->setColumnStretch(1, 1);

    auto* sources = new QHBoxLayout;
    sources->addWidget(cmdDemo);
    sources->addWidget(cmdPractice);
    sources->addWidget(cmdLast);
    sources->addStretch();

    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(lblQAL);
    listButtons->addStretch();
    listButtons->addWidget(cmdAll);
    listButtons->addWidget(cmdAdd);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(sources);
    layout->addLayout(listButtons);
    layout->addWidget(lviMain, 1);
    layout->addWidget(NewDivider());
    layout->addLayout(buttons);
    resize(640, 420);

    Reload();
}

// The info is read again at once, so what is shown comes from the new reader.
void FrmPath::setCompanyInfoReader(CompanyInfoReader reader) {
    reader_ = std::move(reader);
    ShowCompanyInfo();
}

QStringList FrmPath::BrowseFilters() {
    // The first filter shows the file named by kCompanyDatabaseFile in brackets after its caption.
    return {QStringLiteral("Replikat Company (") + QLatin1String(kCompanyDatabaseFile) +
                QLatin1Char(')'),
            // The file dialog reads the files to match from the last brackets.
            QStringLiteral("Sage Data Files (Setup.dta) (setup.dta)")};
}

// A user companies folder, when set, takes the place of the bundled companies folder.
// PracticeFolder below follows the same rule.
QString FrmPath::DemoFolder() const {
    return QDir(userCompanies_.isEmpty() ? companiesFolder_ : userCompanies_)
        .filePath(QStringLiteral("demo"));
}

QString FrmPath::PracticeFolder() const {
    return QDir(userCompanies_.isEmpty() ? companiesFolder_ : userCompanies_)
        .filePath(QStringLiteral("practice"));
}

// Without a user companies folder the bundled folder is used where it is. Otherwise it is copied
// there first; a failed copy shows its message and leaves the path as it was, and the note is
// shown only when the copy was newly made.
void FrmPath::TakeBundledCompany(const QString& name) {
    QString folder = QDir(companiesFolder_).filePath(name);
    if (!userCompanies_.isEmpty()) {
        const CompanyCopy copy = CopyBundledCompany(folder, userCompanies_);
        if (!copy.ok) {
            Message(copy.message, windowTitle(), StyleExclamation);
            return;
        }
        folder = copy.folder;
        if (copy.made)
            Message(BundledCopyNote(copy.folder), windowTitle(), StyleInformation);
    }
    SetPathText(QDir::toNativeSeparators(folder));
}

void FrmPath::Reload() {
    // Passwords held from an earlier showing are dropped, so OK can store only the ones given
    // during this showing.
    heldPasswords_.clear();
    SetPathText(DisplayDataPath(session_.SageDataPath));
    // SetPathText already runs ShowCompanyInfo through textChanged, which for an address only
    // starts the timer; this call reads at once and stops that timer.
    ShowCompanyInfoNow();

    lviMain->clear();
    for (const CompanyListEntry& entry : LoadCompanyList(settings_, QuickAccessKeys()))
        AddEntry(entry);

    // The NoQuikList setting hides the list and its buttons, and adjustSize then shrinks the
    // window to what is left.
    const bool hidden = IsSetFlag(settings_.ReadGlobal(QStringLiteral("NoQuikList")));
    for (QWidget* w : std::initializer_list<QWidget*>{lblQAL, lviMain, cmdAll, cmdAdd})
        w->setVisible(!hidden);
    if (hidden)
        adjustSize();
}

void FrmPath::SetPathText(const QString& text) {
    // The password is cleared before the path changes, so the read set off by the new path never
    // uses the password given for the old one.
    txtPassword->clear();
    txtPassword->setPlaceholderText(QString());
    txtPath->setText(text);
}

// Only an address gets the password box's text joined to it; a folder path comes back trimmed and
// with no password.
QString FrmPath::TypedTarget() const {
    const QString typed = txtPath->text().trimmed();
    return LooksLikeAddress(typed) ? WithPassword(typed, txtPassword->text()) : typed;
}

// Returns true only when the typed path held a password. That password goes into the masked box,
// and the path is left without it.
bool FrmPath::TakeTypedPassword() {
    QString password;
    const QString rest = TakePasswordOut(txtPath->text(), &password);
    if (password.isEmpty())
        return false;
    // Out of the field at once: it is shown only as the password box shows it.
    txtPassword->setText(password);
    // Setting the path runs ShowCompanyInfo again through textChanged, now with no password in the
    // text, which is why the caller stops at once.
    txtPath->setText(rest);
    return true;
}

// The password row is visible only while the path looks like an address. When asked, it also gets
// the prompt, the reason as its tip, and the focus with all its text selected, so typing replaces
// the refused password.
void FrmPath::ShowPasswordBox(bool asked, const QString& reason) {
    const bool server = LooksLikeAddress(txtPath->text());
    lblPassword->setVisible(server);
    txtPassword->setVisible(server);
    if (!server || !asked)
        return;
    txtPassword->setPlaceholderText(
        QStringLiteral("The server refused the password: type it here"));
    txtPassword->setToolTip(reason);
    txtPassword->selectAll();
    txtPassword->setFocus();
}

// Putting the address in the box clears any old password first, then the box asks for a new one
// and shows the reason.
void FrmPath::AskServerPassword(const QString& address, const QString& reason) {
    SetPathText(DisplayDataPath(address));
    ShowPasswordBox(true, reason);
}

// For an address, each change clears the company and version and shows the parse error as the tip.
// The timer is started again only when the address parses, so an unfinished address is never sent
// to a server.
void FrmPath::ShowCompanyInfo() {
    infoTimer_->stop();
    if (TakeTypedPassword())
        return; // the text changed again, and was shown then
    ShowPasswordBox(false);
    if (!LooksLikeAddress(txtPath->text())) {
        ShowCompanyInfoNow();
        return;
    }
    txtCompany->clear();
    txtVer->clear();
    const DataPath address = ParseDataPath(txtPath->text());
    txtCompany->setToolTip(address.error);
    if (address.ok())
        infoTimer_->start();
}

// A folder is read through CompanyFolderFor and an address through TypedTarget. An address that
// does not parse shows its parse error without calling the reader.
void FrmPath::ShowCompanyInfoNow() {
    infoTimer_->stop();
    const QString typed = txtPath->text().trimmed();
    const bool server = LooksLikeAddress(typed);
    // An address goes to the reader with the password box's password, so the company can be read.
    const QString target = server ? TypedTarget() : CompanyFolderFor(typed);
    CompanyInfo info;
    if (server && !ParseDataPath(typed).ok())
        info.error = ParseDataPath(typed).error;
    else if (!target.isEmpty() && reader_)
        info = reader_(target);
    txtCompany->setText(info.ok ? info.name : QString());
    txtVer->setText(info.ok ? info.dataVersion : QString());
    txtCompany->setToolTip(info.ok ? QString() : info.error);
    // Only a credential refusal opens the password prompt; other failures just show their error as
    // the tip.
    if (!info.ok && info.kind == StoreErrorKind::WrongCredentials)
        ShowPasswordBox(true, info.error);
}

// Paths are compared with SameCompanyPath against the raw path kept under kPathRole. Returns the
// row index, or -1 when no row matches.
int FrmPath::FindEntry(const QString& path) const {
    for (int i = 0; i < lviMain->topLevelItemCount(); ++i) {
        if (SameCompanyPath(lviMain->topLevelItem(i)->data(2, kPathRole).toString(), path))
            return i;
    }
    return -1;
}

void FrmPath::AddEntry(const CompanyListEntry& entry) {
    // Servers in the list are not asked each time the window opens: one that is away would
    // hold it up. Their stored name stands until the entry is chosen.
    const bool server = LooksLikeAddress(entry.path);
    const CompanyInfo info = reader_ && !server ? reader_(entry.path) : CompanyInfo();
    auto* item = new QTreeWidgetItem(lviMain);
    // The stored name is shown when the read fails or is skipped for a server, and the version is
    // then left blank.
    item->setText(0, info.ok ? info.name : entry.name);
    item->setText(1, info.ok ? info.dataVersion : QString());
    item->setText(2, DisplayDataPath(entry.path));
    item->setData(2, kPathRole, entry.path);
    // The read error goes in the tip only for local entries, since servers were not asked.
    if (!info.ok && !server)
        item->setToolTip(0, info.error);
}

// Rows come back in their shown order, each with its raw path and its shown name, so a name read
// when the row was added is the one saved.
QList<CompanyListEntry> FrmPath::QuickAccessList() const {
    QList<CompanyListEntry> entries;
    for (int i = 0; i < lviMain->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lviMain->topLevelItem(i);
        entries.append({item->data(2, kPathRole).toString(), item->text(0)});
    }
    return entries;
}

void FrmPath::cmdBrowse_Click() {
    // The dialog starts in the typed company's folder, or with no folder for an address.
    const QString start =
        LooksLikeAddress(txtPath->text()) ? QString() : CompanyFolderFor(txtPath->text());
    const QString chosen = browse_ ? browse_(this, start, BrowseFilters()) : QString();
    if (chosen.isEmpty())
        return;
    // A chosen file stands for the folder it is in; a chosen folder is taken as it is.
    const QFileInfo info(chosen);
    SetPathText(QDir::toNativeSeparators(
        QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath())));
}

void FrmPath::cmdDemo_Click() {
    TakeBundledCompany(QStringLiteral("demo"));
}

void FrmPath::cmdPractice_Click() {
    TakeBundledCompany(QStringLiteral("practice"));
}

void FrmPath::cmdLast_Click() {
    // This is the same setting that cmdOk_Click writes after a successful OK.
    const QString last = settings_.Read(QStringLiteral("DataPath")).trimmed();
    if (last.isEmpty()) {
        Message(QStringLiteral("No company has been opened on this computer yet."), windowTitle(),
                StyleInformation);
        return;
    }
    SetPathText(DisplayDataPath(last));
}

void FrmPath::cmdAll_Click() {
    // Candidates are tried in order: demo, practice, the last DataPath, the session's path, then
    // the recent list. Blank and already listed ones are skipped, and since each one added joins
    // the list, repeats among the candidates are skipped too. For example, with a maximum of 10
    // and 8 rows, at most 2 are added.
    QStringList candidates{DemoFolder(), PracticeFolder(),
                           settings_.Read(QStringLiteral("DataPath")), session_.SageDataPath};
    for (const CompanyListEntry& recent : LoadCompanyList(settings_, RecentCompanyKeys()))
        candidates.append(recent.path);
    const int room = QuickAccessKeys().maxEntries;
    for (const QString& candidate : candidates) {
        if (lviMain->topLevelItemCount() >= room)
            break;
        if (candidate.trimmed().isEmpty() || FindEntry(candidate) >= 0)
            continue;
        const CompanyCheck check = CheckCompanyFolder(candidate, reader_);
        // Only folders that CheckCompanyFolder accepts are added, and each is added with the path
        // and name the check returns.
        if (check.ok)
            AddEntry({check.path, check.name});
    }
}

void FrmPath::cmdAdd_Click() {
    const CompanyCheck check = CheckCompanyFolder(TypedTarget(), reader_);
    if (!check.ok) {
        // The message is shown, and if the check says the password was refused, the password
        // prompt opens too.
        Message(check.message, windowTitle(), StyleExclamation);
        ShowPasswordBox(check.passwordRefused, check.message);
        return;
    }
    const int existing = FindEntry(check.path);
    // The password is held before the duplicate test, so a server that is already listed still
    // keeps the newly given password.
    HoldServerPassword(check);
    // A company that is already listed is updated and selected where it is, not added a second
    // time.
    if (existing >= 0) {
        QTreeWidgetItem* item = lviMain->topLevelItem(existing);
        item->setText(0, check.name);
        item->setText(1, check.version);
        lviMain->setCurrentItem(item);
        return;
    }
    if (lviMain->topLevelItemCount() >= QuickAccessKeys().maxEntries) {
        Message(QStringLiteral("The Quick Access List is full. Remove a company from it first."),
                windowTitle(), StyleExclamation);
        return;
    }
    AddEntry({check.path, check.name});
    lviMain->setCurrentItem(lviMain->topLevelItem(lviMain->topLevelItemCount() - 1));
}

void FrmPath::RemoveSelectedEntry() {
    // Deleting the item takes it out of the tree. With no current item, this deletes a null
    // pointer, which does nothing.
    delete lviMain->currentItem();
}

bool FrmPath::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lviMain && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        RemoveSelectedEntry();
        // The Delete key is consumed here, so the tree does not handle it as well.
        return true;
    }
    return SecondaryWindow::eventFilter(watched, event);
}

void FrmPath::lviMain_ItemClick(QTreeWidgetItem* item) {
    if (item != nullptr)
        SetPathText(DisplayDataPath(item->data(2, kPathRole).toString()));
}

void FrmPath::cmdOk_Click() {
    const CompanyCheck check = CheckCompanyFolder(TypedTarget(), reader_);
    if (!check.ok) {
        // The address stays; after a refused password only the password is asked for again.
        Message(check.message, windowTitle(), StyleExclamation);
        ShowPasswordBox(check.passwordRefused, check.message);
        return;
    }
    HoldServerPassword(check);
    // The chosen company moves to the front of the recent list and its older copies are removed.
    // For example, [A, B, C] with B chosen becomes [B, A, C].
    QList<CompanyListEntry> recent = LoadCompanyList(settings_, RecentCompanyKeys());
    recent.erase(std::remove_if(recent.begin(), recent.end(),
                                [&](const CompanyListEntry& e) {
                                    return SameCompanyPath(e.path, check.path);
                                }),
                 recent.end());
    recent.prepend({check.path, check.name});
    // The writes short-circuit: the first failure stops the later ones, but those already made
    // stay written.
    const bool saved = SaveCompanyList(settings_, QuickAccessKeys(), QuickAccessList()) &&
                       SaveCompanyList(settings_, RecentCompanyKeys(), recent) &&
                       settings_.Write(QStringLiteral("DataPath"), check.path);
    if (!saved) {
        // The session keeps its company, so the main window changes nothing.
        Message(settings_.LastError(), windowTitle(), StyleCritical);
        return;
    }
    // Passwords are written only after the settings were saved, and the session changes last, just
    // before accept.
    StoreHeldPasswords(check.path);
    session_.SageDataPath = check.path;
    session_.SageDataVersion = check.version;
    accept();
}

void FrmPath::HoldServerPassword(const CompanyCheck& check) {
    if (check.password.isEmpty())
        return;
    // The password leaves the field at once and serves this run; it is stored only on OK, so
    // that Cancel leaves the stored values as they were.
    RememberServerPassword(check.path, check.password);
    {
        // The blocker stops the clearing from setting off a read; the path set next does set one
        // off.
        const QSignalBlocker quiet(txtPassword);
        txtPassword->clear();
    }
    txtPath->setText(check.path);
    // A later password for the same path replaces the earlier one.
    heldPasswords_.insert(check.path, check.password);
}

void FrmPath::StoreHeldPasswords(const QString& chosenPath) {
    bool kept = true;
    for (auto held = heldPasswords_.cbegin(); held != heldPasswords_.cend(); ++held) {
        // Only for the companies that stay in view: the chosen one and the list's.
        if (held.key() != chosenPath && FindEntry(held.key()) < 0)
            continue;
        // The write comes before "&& kept", so one failure does not skip the writes still to come.
        kept = settings_.Write(ServerPasswordKey(held.key()), held.value()) && kept;
    }
    heldPasswords_.clear();
    // Any number of failed writes gives one message.
    if (!kept) {
        Message(QStringLiteral("The server password could not be kept in the credential store, "
                               "so it is used only until the program ends. To keep it, put it "
                               "in the file .pgpass in your home folder."),
                windowTitle(), StyleInformation);
    }
}

void FrmPath::cmdCancel_Click() {
    reject();
}

} // namespace replikat
