#pragma once

#include <QString>
#include <QTreeWidget>

// Column headers of lviMain keep the order their column was last sorted in ("A" or "D") as the
// header item's Qt::UserRole data of that column. (Entry tags and hover texts: bomeditor.h.)
namespace replikat {

inline QString HeaderTag(const QTreeWidget* list, int column) {
    return list->headerItem()->data(column, Qt::UserRole).toString();
}
inline void SetHeaderTag(QTreeWidget* list, int column, const QString& tag) {
    list->headerItem()->setData(column, Qt::UserRole, tag);
}

} // namespace replikat
