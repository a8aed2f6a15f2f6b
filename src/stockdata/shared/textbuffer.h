#pragma once

#include <QString>
#include <QStringView>

#include <memory>

namespace replikat::store {

// Room for a decoded text, reused from row to row so that reading a long pass allocates
// nothing for texts that are only looked at.
class TextBuffer {
public:
    char16_t* room(qsizetype size);
    QString& fallback() { return fallback_; } // for the rare text that is not ASCII

private:
    std::unique_ptr<char16_t[]> data_;
    qsizetype capacity_ = 0;
    QString fallback_;
};

// UTF-8 `bytes` as a view into `buffer`, valid until the buffer is used again. Codes and most
// descriptions are ASCII, which is widened without the UTF-8 decoder.
QStringView DecodeInto(const unsigned char* bytes, qsizetype size, TextBuffer& buffer);

} // namespace replikat::store
