/*
 * Shows a bold, centred message in a dialog and blinks it on a half-second timer that runs only
 * while the window is shown. showEvent puts the text back and starts the timer; hideEvent stops it
 * and puts the text back, so every showing starts with the message visible.
 */
#include "frmpleasewait.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace replikat {

FrmPleaseWait::FrmPleaseWait(QWidget* parent) : SecondaryWindow(parent) {
    setObjectName(QStringLiteral("frmPleaseWait"));
    setWindowTitle(QStringLiteral("Please Wait"));
    // CustomizeWindowHint with only the title hint leaves the frame with a title and no close or
    // system buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    lblText_ = NewLabel(QStringLiteral("lblText"), QStringLiteral(">> Please Wait <<"));
    lblText_->setAlignment(Qt::AlignCenter);
    QFont f = lblText_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.5);
    lblText_->setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblText_);
    setMinimumSize(260, 90);

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    // Each tick flips the text, so the message is visible for 500 ms and then blank for 500 ms.
    timer1_->setInterval(500);
    connect(timer1_, &QTimer::timeout, this, &FrmPleaseWait::Timer1_Timer);
}

void FrmPleaseWait::Timer1_Timer() {
    // Blink by blanking the text, so the window keeps its size.
    const QString shown = QStringLiteral(">> Please Wait <<");
    lblText_->setText(lblText_->text() == shown ? QString() : shown);
}

void FrmPleaseWait::showEvent(QShowEvent* event) {
    lblText_->setText(QStringLiteral(">> Please Wait <<"));
    timer1_->start();
    SecondaryWindow::showEvent(event);
}

void FrmPleaseWait::hideEvent(QHideEvent* event) {
    timer1_->stop();
    lblText_->setText(QStringLiteral(">> Please Wait <<"));
    SecondaryWindow::hideEvent(event);
}

} // namespace replikat
