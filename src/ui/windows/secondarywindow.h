#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;

namespace replikat {

// Shows a message box; answers one of MessageAnswer (windowseam.h).
using MessageHook =
    std::function<int(QWidget* owner, const QString& prompt, const QString& title, int style)>;

// The real message box for a classic style value: buttons in the low bits (0 OK, 1 OK and
// Cancel, 3 Yes, No and Cancel, 4 Yes and No), the icon in 16/32/48/64.
int ShowMessageBox(QWidget* owner, const QString& prompt, const QString& title, int style);

// What every secondary window shares: the label font, the divider, and message boxes that
// tests can answer in advance.
class SecondaryWindow : public QDialog {
    Q_OBJECT
public:
    explicit SecondaryWindow(QWidget* parent = nullptr);

    void setMessageHook(MessageHook hook) { messageHook_ = std::move(hook); }

protected:
    int Message(const QString& prompt, const QString& title, int style);
    // The "Arial" divider line `lblDvr`.
    QLabel* NewDivider();
    // A label of the window's label font with the given objectName and caption.
    QLabel* NewLabel(const QString& objectName, const QString& caption);

private:
    MessageHook messageHook_;
};

} // namespace replikat
