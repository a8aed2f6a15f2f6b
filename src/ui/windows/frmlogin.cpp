/*
 * A login window that fills the session's user code and password from two boxes and shows the
 * company name read from the session's data path. Reload is meant to run before each showing: it
 * reads the company through the replaceable reader, copies the session's values into the boxes and
 * picks the focus. OK writes the user code and the password through the settings store and
 * accepts. Cancel goes through the overridden reject, which marks the session cancelled and
 * empties the password box.
 */
#include "frmlogin.h"

#include "core/session.h"
#include "main/colours.h"
#include "seam/windowseam.h"
#include "settings/settingsstore.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace replikat {

// reader_ starts as ReadCompanyInfo; setCompanyInfoReader replaces it, so the company can be read
// another way.
FrmLogin::FrmLogin(Session& session, SettingsStore& settings, QWidget* parent)
    : SecondaryWindow(parent), session_(session), settings_(settings), reader_(&ReadCompanyInfo) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Login"));

    lblCompany = NewLabel(QStringLiteral("lblCompany"), QStringLiteral("Company Name"));
    lblCompany->setAlignment(Qt::AlignCenter);
    // The label fills its own background with ReadOnlyColour, so the company reads as a shown
    // value and not as a box to type in.
    lblCompany->setAutoFillBackground(true);
    QPalette p = lblCompany->palette();
    p.setColor(QPalette::Window, ReadOnlyColour);
    lblCompany->setPalette(p);
    lblCompany->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblCompany->setMinimumHeight(28);

    lblLabels[0] = NewLabel(QStringLiteral("lblLabels_0"), QStringLiteral("User Name"));
    lblLabels[1] = NewLabel(QStringLiteral("lblLabels_1"), QStringLiteral("Password"));
    txtUsercode = new QLineEdit(this);
    txtUsercode->setObjectName(QStringLiteral("txtUsercode"));
    txtUsercode->setToolTip(QStringLiteral("Enter a Sage Line 50 User Name in this box. "));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setToolTip(QStringLiteral("Enter the Sage Line 50 password in this box."));
    txtPassword->setEchoMode(QLineEdit::Password);
    lblLabels[0]->setBuddy(txtUsercode);
    lblLabels[1]->setBuddy(txtPassword);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Press this button to Log On to the program."));
    // As the default button, OK is pressed by Enter in either box.
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Press this button to exit without logging on."));
    connect(cmdOK, &QPushButton::clicked, this, &FrmLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &FrmLogin::cmdCancel_Click);

    auto* grid = new QGridLayout;
    grid->addWidget(lblLabels[0], 0, 0);
    grid->addWidget(txtUsercode, 0, 1);
    grid->addWidget(lblLabels[1], 1, 0);
    grid->addWidget(txtPassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCompany);
    layout->addLayout(grid);
    layout->addWidget(NewDivider());
    layout->addLayout(buttons);
    setMinimumWidth(320);
}

void FrmLogin::Reload() {
    // The reader is not called at all when none is set or the data path is blank or only spaces.
    const CompanyInfo info = reader_ && !session_.SageDataPath.trimmed().isEmpty()
                                 ? reader_(session_.SageDataPath)
                                 : CompanyInfo();
    // The caption "Company Name" comes back whenever the read fails or gives an empty name.
    lblCompany->setText(info.ok && !info.name.isEmpty() ? info.name
                                                        : QStringLiteral("Company Name"));
    txtUsercode->setText(session_.SageUserCode);
    // Masked, and a masked box lets nothing be copied out of it.
    txtPassword->setText(session_.SagePassword);
    // Focus goes where typing is needed next: the user name when it is empty, otherwise the
    // password.
    if (txtUsercode->text().isEmpty())
        txtUsercode->setFocus();
    else
        txtPassword->setFocus();
}

void FrmLogin::cmdOK_Click() {
    // The user code is trimmed but the password is kept exactly as typed, since spaces in it
    // count.
    session_.SageUserCode = txtUsercode->text().trimmed();
    session_.SagePassword = txtPassword->text();
    session_.LoginCancelled = false;
    // A failed write of the user code is reported, but the login still goes on, because the
    // session already holds the new values.
    if (!settings_.Write(QStringLiteral("UserCode"), session_.SageUserCode))
        Message(settings_.LastError(), windowTitle(), StyleExclamation);
    // Where no credential store answers, the password lives for this run only and the login
    // window asks again next time; that is expected, not an error to show.
    settings_.Write(QLatin1String(SettingsStore::kPasswordKey), session_.SagePassword);
    txtPassword->clear(); // not left in the hidden window
    accept();
}

void FrmLogin::cmdCancel_Click() {
    reject();
}

// Overriding reject means every way this window is rejected marks the session cancelled, and not
// only the Cancel button.
void FrmLogin::reject() {
    session_.LoginCancelled = true;
    txtPassword->clear();
    SecondaryWindow::reject();
}

} // namespace replikat
