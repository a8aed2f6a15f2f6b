#pragma once

#include "stockdata/stockdatacomponent.h"

#include <QString>

namespace replikat::store {

// A store's last failure: the text for people and its kind for callers. A text written by a
// check that names no kind is a refusal.
struct StoreError {
    QString text;
    StoreErrorKind kind = StoreErrorKind::None;

    void clear() {
        text.clear();
        kind = StoreErrorKind::None;
    }
    void set(StoreErrorKind k, const QString& t) {
        kind = k;
        text = t;
    }
    bool isEmpty() const { return text.isEmpty(); }
    StoreErrorKind reported() const {
        if (text.isEmpty())
            return StoreErrorKind::None;
        return kind == StoreErrorKind::None ? StoreErrorKind::Refused : kind;
    }
};

} // namespace replikat::store
