#pragma once

#include "secondarywindow.h"
#include "windowrules.h"

#include <QHash>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace replikat {

class SettingsStore;
struct Session;

// frmPath: chooses the company the program works on, a folder or a server address. OK refuses
// a path that is not a readable company; otherwise it sets Session::SageDataPath, stores
// "DataPath" (never with a password) and the quick-access list, and hides the window.
class FrmPath : public SecondaryWindow {
    Q_OBJECT
public:
    // `companiesFolder` holds the bundled companies "demo" and "practice".
    FrmPath(Session& session, SettingsStore& settings, const QString& companiesFolder,
            QWidget* parent = nullptr);

    // Answers the file or folder the user chose, "" when the dialog was cancelled.
    using BrowseHook = std::function<QString(QWidget* parent, const QString& startFolder,
                                             const QStringList& nameFilters)>;
    void setBrowseHook(BrowseHook hook) { browse_ = std::move(hook); }
    void setCompanyInfoReader(CompanyInfoReader reader);

    // The file dialog's filters: the embedded store's database first, then the classic text.
    static QStringList BrowseFilters();

    // Shows the session's path and the stored list; called before every showing.
    void Reload();

    // Empty: the bundled companies are used where they are. Otherwise Demo and Practice take
    // the user's copies in this folder, made on first use.
    void setUserCompaniesFolder(const QString& folder) { userCompanies_ = folder; }

    QList<CompanyListEntry> QuickAccessList() const;
    // A typed server address is read once typing pauses; this reads it now.
    void ShowCompanyInfoNow();
    // After the server refused its user name or password: shows `address` (without any
    // password) and asks for the password alone, in the password box. `reason` is the server's
    // answer, shown with the box.
    void AskServerPassword(const QString& address, const QString& reason);
    QString DemoFolder() const;
    QString PracticeFolder() const;

public Q_SLOTS:
    void cmdBrowse_Click();
    void cmdDemo_Click();
    void cmdPractice_Click();
    void cmdLast_Click();
    void cmdAll_Click();
    void cmdAdd_Click();
    void cmdOk_Click();
    void cmdCancel_Click();
    void lviMain_ItemClick(QTreeWidgetItem* item);
    // Delete on a list entry takes it out of the list (kept on OK).
    void RemoveSelectedEntry();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowCompanyInfo();
    // Moves a password typed in the address into the password box; true when there was one.
    bool TakeTypedPassword();
    // The address with the password box's password, for the reader and the checks.
    QString TypedTarget() const;
    void ShowPasswordBox(bool asked, const QString& reason = QString());
    void SetPathText(const QString& text); // a path chosen another way: the box starts empty
    void HoldServerPassword(const CompanyCheck& check);
    void StoreHeldPasswords(const QString& chosenPath);
    void AddEntry(const CompanyListEntry& entry);
    int FindEntry(const QString& path) const;
    void TakeBundledCompany(const QString& name);

    Session& session_;
    SettingsStore& settings_;
    QString companiesFolder_;
    QString userCompanies_;
    BrowseHook browse_;
    CompanyInfoReader reader_;
    QTimer* infoTimer_ = nullptr;
    QHash<QString, QString> heldPasswords_; // server address -> password typed here

    QLabel* lblPath = nullptr;
    QLineEdit* txtPath = nullptr;
    QLabel* lblCompany = nullptr;
    QLineEdit* txtCompany = nullptr;
    QLabel* lblVer = nullptr;
    QLineEdit* txtVer = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* txtPassword = nullptr; // a server password, never shown in clear
    QLabel* lblQAL = nullptr;
    QTreeWidget* lviMain = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QPushButton* cmdDemo = nullptr;
    QPushButton* cmdPractice = nullptr;
    QPushButton* cmdLast = nullptr;
    QPushButton* cmdAll = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};

} // namespace replikat
