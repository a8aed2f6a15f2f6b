/*
 * Maps a classic numeric style value onto a Qt message box and turns the clicked button back into
 * a numeric answer. It also gives secondary dialogs a shared font, a divider factory and a
 * replaceable message hook. SecondaryWindow::Message sends every prompt through messageHook_,
 * which starts as ShowMessageBox and can be swapped by setMessageHook, so a test can answer
 * without a box appearing. The New* helpers create labels parented to the window, so Qt's parent
 * ownership deletes them along with it.
 */
#include "secondarywindow.h"

#include "seam/windowseam.h"

#include <QLabel>
#include <QMessageBox>

namespace replikat {

int ShowMessageBox(QWidget* owner, const QString& prompt, const QString& title, int style) {
    QMessageBox box(owner);
    box.setWindowTitle(title);
    // Prompts carry company names, codes and store messages: never HTML.
    box.setTextFormat(Qt::PlainText);
    box.setText(prompt);
    // Bits 0x70 pick the icon: 16 Critical, 32 Question, 48 Warning, 64 Information. For example,
    // style 36 is 32|4, a Question icon with Yes and No. Any other value in these bits, 0
    // included, gives no icon.
    switch (style & 0x70) {
    case 16:
        box.setIcon(QMessageBox::Critical);
        break;
    case 32:
        box.setIcon(QMessageBox::Question);
        break;
    case 48:
        box.setIcon(QMessageBox::Warning);
        break;
    case 64:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    // The low three bits pick the buttons; the values 0, 2, 5, 6 and 7 all fall back to a lone OK.
    switch (style & 0x07) {
    case 1:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case 3:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case 4:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    // Any result other than Yes, No or Cancel, OK included, reads as AnswerOk.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return AnswerYes;
    case QMessageBox::No:
        return AnswerNo;
    case QMessageBox::Cancel:
        return 2; // the classic Cancel answer
    default:
        return AnswerOk;
    }
}

SecondaryWindow::SecondaryWindow(QWidget* parent) : QDialog(parent), messageHook_(&ShowMessageBox) {
    // The classic label font where it exists, the system's sans-serif font elsewhere.
    QFont f = font();
    // setFamilies gives a fallback list: the second entry, the dialog's current family, is used
    // where the first is not installed.
    f.setFamilies(QStringList{QStringLiteral("MS Sans Serif"), f.family()});
    setFont(f);
}

int SecondaryWindow::Message(const QString& prompt, const QString& title, int style) {
    // With no hook set, as after setMessageHook with an empty std::function, the prompt is dropped
    // and AnswerOk is returned, so callers always get an answer.
    return messageHook_ ? messageHook_(this, prompt, title, style) : int(AnswerOk);
}

QLabel* SecondaryWindow::NewDivider() {
    auto* divider = new QLabel(this);
    divider->setObjectName(QStringLiteral("lblDvr"));
    divider->setTextFormat(Qt::PlainText);
    QFont f = divider->font();
    f.setFamilies(QStringList{QStringLiteral("Arial"), font().family()});
    divider->setFont(f);
    divider->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // A fixed height of 2 leaves room only for the sunken horizontal line that the frame style
    // draws.
    divider->setFixedHeight(2);
    return divider;
}

QLabel* SecondaryWindow::NewLabel(const QString& objectName, const QString& caption) {
    auto* label = new QLabel(caption, this);
    label->setObjectName(objectName);
    // Captions here may be replaced by a company name, a path or a status from outside.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace replikat
