/*
 * Makes tool tips show their text literally. An event filter catches tool-tip events on a widget,
 * or on an item view's viewport; text that Qt might read as rich text is shown converted to
 * plain-text HTML, and any other text goes on to Qt's normal handling.
 */
#include "plaintext.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHelpEvent>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace replikat {
namespace {

class PlainToolTipFilter final : public QObject {
public:
    PlainToolTipFilter(QWidget* widget, QAbstractItemView* view)
        : QObject(widget), widget_(widget), view_(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || watched != widget_)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        // For a view, the tip of the item under the pointer is used. view_ is a QPointer, so once
        // the view is gone it reads as null and the widget's own tip is used.
        const QString text = view_ ? view_->indexAt(help->pos()).data(Qt::ToolTipRole).toString()
                                   : widget_->toolTip();
        if (!Qt::mightBeRichText(text))
            return false; // Qt shows it as it is anyway
        QToolTip::showText(help->globalPos(), PlainToolTipText(text), widget_);
        return true;
    }

private:
    QWidget* widget_;
    QPointer<QAbstractItemView> view_;
};

} // namespace

void ShowToolTipsAsPlainText(QWidget* widget) {
    // The filter's parent is the widget, so it is deleted with the widget.
    widget->installEventFilter(new PlainToolTipFilter(widget, nullptr));
}

void ShowItemToolTipsAsPlainText(QAbstractItemView* view) {
    // The filter goes on the viewport, which is the widget that receives an item view's tool-tip
    // events.
    view->viewport()->installEventFilter(new PlainToolTipFilter(view->viewport(), view));
}

QString PlainToolTipText(const QString& text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

} // namespace replikat
