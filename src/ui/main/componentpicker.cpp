#include "componentpicker.h"

#include "componenttable.h"

#include "catalogue/componentfilter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>

#include <algorithm>

namespace replikat {

ComponentFilterModel::ComponentFilterModel(const ComponentTable& table, QObject* parent)
    : QAbstractProxyModel(parent), table_(table) {}

void ComponentFilterModel::setSourceModel(QAbstractItemModel* model) {
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    beginResetModel();
    QAbstractProxyModel::setSourceModel(model);
    rows_.clear();
    all_ = false;
    endResetModel();
    if (model) {
        // A new load of the table replaces every row; the typed text is applied afresh.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { refilter(false); });
        refilter(false);
    }
}

void ComponentFilterModel::setFilter(const QString& text) {
    if (text == text_)
        return;
    const bool narrowing = !text_.isEmpty() && text.contains(text_, Qt::CaseInsensitive);
    text_ = text;
    refilter(narrowing);
}

void ComponentFilterModel::refilter(bool narrowing) {
    beginResetModel();
    if (text_.isEmpty()) {
        // No text keeps every row: a new load of a long table costs no list of its rows.
        rows_ = QVector<int>();
        all_ = true;
        allCount_ = sourceModel() ? sourceModel()->rowCount() : 0;
    } else {
        const QVector<int>* within = narrowing && !all_ ? &rows_ : nullptr;
        const QVector<int> found = FilterComponents(table_.rows(), text_, within);
        rows_ = found;
        all_ = false;
    }
    endResetModel();
}

int ComponentFilterModel::shownCount() const {
    return all_ ? allCount_ : static_cast<int>(rows_.size());
}

QModelIndex ComponentFilterModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || column != 0 || row < 0 || row >= shownCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex ComponentFilterModel::parent(const QModelIndex&) const {
    return QModelIndex();
}

int ComponentFilterModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownCount();
}

int ComponentFilterModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QModelIndex ComponentFilterModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!sourceModel() || !proxyIndex.isValid() || proxyIndex.row() >= shownCount())
        return QModelIndex();
    return sourceModel()->index(sourceRow(proxyIndex.row()), 0);
}

QModelIndex ComponentFilterModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.column() != 0)
        return QModelIndex();
    if (all_)
        return sourceIndex.row() < shownCount() ? createIndex(sourceIndex.row(), 0) : QModelIndex();
    const auto it = std::lower_bound(rows_.cbegin(), rows_.cend(), sourceIndex.row());
    if (it == rows_.cend() || *it != sourceIndex.row())
        return QModelIndex();
    return createIndex(static_cast<int>(it - rows_.cbegin()), 0);
}

QVariant ComponentFilterModel::data(const QModelIndex& index, int role) const {
    if (role != CodeRole)
        return QAbstractProxyModel::data(index, role);
    if (!index.isValid() || index.row() >= shownCount())
        return QVariant();
    const ComponentRow* row = table_.row(sourceRow(index.row()) + 1);
    return row ? QVariant(row->code) : QVariant();
}

ComponentPicker::ComponentPicker(QComboBox* combo, const ComponentTable& table, QObject* parent)
    : QObject(parent), combo_(combo) {
    model_ = new ComponentFilterModel(table, this);
    model_->setSourceModel(combo_->model());

    combo_->setEditable(true);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    // The completer is given the entries when something is typed, and let go of them when a
    // new table comes with nothing typed: told of it, it would go through every row.
    completer_ = new QCompleter(this);
    // The model does the narrowing; the completer only shows what is left.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    // Comparing the code alone spares building "code - description" for every entry.
    completer_->setCompletionRole(ComponentFilterModel::CodeRole);
    completer_->setMaxVisibleItems(combo_->maxVisibleItems());
    if (auto* view = qobject_cast<QListView*>(completer_->popup()))
        view->setUniformItemSizes(true);
    combo_->setCompleter(completer_);
    // Escape closes the list and forgets the search, whatever the completer would do with it.
    // The window's own Escape (cancel the copy) must wait until the list is closed.
    completer_->popup()->installEventFilter(this);

    QLineEdit* edit = combo_->lineEdit();
    edit->setPlaceholderText(QStringLiteral("Type to find"));
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, &ComponentPicker::Search);
    // Text set by the program (a pick, a cleared picker) starts the search afresh.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            model_->setFilter(QString());
    });
    connect(combo_->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (model_->filter().isEmpty())
            completer_->setModel(nullptr);
    });
}

bool ComponentPicker::eventFilter(QObject* watched, QEvent* event) {
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (!key || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape ||
        !completer_->popup()->isVisible())
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // the key press follows, to close the list
        return true;
    }
    completer_->popup()->hide();
    combo_->lineEdit()->clear();
    return true;
}

void ComponentPicker::Search(const QString& text) {
    model_->setFilter(text);
    if (text.isEmpty()) {
        completer_->popup()->hide();
        return;
    }
    if (completer_->model() != model_) {
        completer_->setModel(model_);
        // Given a model, the completer filters its popup anew, in front of this filter;
        // installed again, this one is first: Escape is this picker's own.
        completer_->popup()->installEventFilter(this);
    }
    completer_->complete();
}

} // namespace replikat
