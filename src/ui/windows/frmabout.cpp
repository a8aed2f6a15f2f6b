/*
 * The About dialog shows the program title at double size, the version built in as
 * REPLIKAT_VERSION, a purpose line and the path of the settings file, with a EULA button and an
 * Exit button. The constructor builds the layout and ends with Reload, which fills in the settings
 * path. The EULA button does nothing until setShowEula supplies a handler. Exit always clears
 * Session::CloseAfterAbout before the dialog closes.
 */
#include "frmabout.h"

#include "core/session.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace replikat {

FrmAbout::FrmAbout(Session& session, SettingsStore& settings, QWidget* parent)
    : SecondaryWindow(parent), session_(session), settings_(settings) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + ApplicationTitle());

    lblTitle = NewLabel(QStringLiteral("lblTitle"), ApplicationTitle());
    QFont titleFont = lblTitle->font();
    // Twice the label's default size, e.g. 9 pt becomes 18 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    lblTitle->setAlignment(Qt::AlignCenter);
    lblVersion = NewLabel(QStringLiteral("lblVersion"),
                          QStringLiteral("Version: ") + QStringLiteral(REPLIKAT_VERSION));
    lblVersion->setAlignment(Qt::AlignCenter);
    auto* lblPurpose = NewLabel(QStringLiteral("lblPurpose"),
                                QStringLiteral("Numbered copies of template stock products"));
    lblPurpose->setAlignment(Qt::AlignCenter);
    lblSettings = NewLabel(QStringLiteral("lblSettings"), QString());
    lblSettings->setWordWrap(true);
    // Selectable so that the settings path can be copied.
    lblSettings->setTextInteractionFlags(Qt::TextSelectableByMouse);

    cmdEula = new QPushButton(QStringLiteral("EULA"), this);
    cmdEula->setObjectName(QStringLiteral("cmdEula"));
    cmdEula->setToolTip(
        QStringLiteral("Click this button to view the End User Licence Agreement (EULA)"));
    // Not auto-default, so Enter goes to the default Exit button even when the EULA button has
    // focus.
    cmdEula->setAutoDefault(false);
    cmdOK = new QPushButton(QStringLiteral("Exit"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setToolTip(QStringLiteral("Click this button to close the About dialog"));
    cmdOK->setDefault(true);
    connect(cmdEula, &QPushButton::clicked, this, &FrmAbout::cmdEula_Click);
    connect(cmdOK, &QPushButton::clicked, this, &FrmAbout::cmdOK_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdEula);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(lblVersion);
    layout->addWidget(lblPurpose);
    layout->addSpacing(8);
    layout->addWidget(lblSettings);
    layout->addWidget(NewDivider());
    layout->addLayout(buttons);
    setMinimumWidth(380);

    Reload();
}

void FrmAbout::Reload() {
    // Reload can be called again to show a changed settings file name; native separators give
    // backslashes on Windows.
    lblSettings->setText(QStringLiteral("Settings: ") +
                         QDir::toNativeSeparators(settings_.FileName()));
}

void FrmAbout::cmdEula_Click() {
    // Without a handler from setShowEula the click does nothing.
    if (showEula_)
        showEula_(this);
}

void FrmAbout::cmdOK_Click() {
    session_.CloseAfterAbout = false; // no update is ever installed from here
    accept();
}

} // namespace replikat
