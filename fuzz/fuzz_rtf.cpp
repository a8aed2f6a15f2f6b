// The RTF reader on arbitrary bytes: it never crashes, never hangs, keeps to its limits and
// gives well-formed text (no control characters, no broken UTF-16).
#include "documents/rtfreader.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // fromRawData wraps the fuzzer's buffer without a copy. That is enough, since the buffer
    // outlives both ReadRtf calls here.
    const QByteArray rtf =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The limits are small, so short inputs already reach the caps checked below.
    replikat::RtfLimits limits;
    limits.maxDepth = 20;
    limits.maxChars = 4096;
    limits.maxParagraphs = 256;
    const replikat::RtfDocument doc = replikat::ReadRtf(rtf, limits);

    qsizetype chars = 0;
    if (doc.paragraphs.size() > limits.maxParagraphs)
        std::abort();
    for (const replikat::RtfParagraph& paragraph : doc.paragraphs) {
        for (const replikat::RtfRun& run : paragraph.runs) {
            if (run.text.isEmpty())
                std::abort();
            // Every run's size in half points must lie within 2..400.
            if (run.format.halfPoints < 2 || run.format.halfPoints > 400)
                std::abort();
            chars += run.text.size();
            const QChar* units = run.text.constData();
            for (qsizetype i = 0; i < run.text.size(); ++i) {
                const char16_t u = units[i].unicode();
                // Tab and printable text pass. Any other C0 control, DEL and the C1 range
                // 0x80..0x9F abort.
                if ((u < 0x20 && u != u'\t') || (u >= 0x7F && u < 0xA0))
                    std::abort();
                // A high surrogate needs a low one right after it within the same run. A low
                // surrogate, checked next, needs a high one right before it.
                if (QChar::isHighSurrogate(u) &&
                    (i + 1 >= run.text.size() || !units[i + 1].isLowSurrogate()))
                    std::abort();
                if (QChar::isLowSurrogate(u) && (i == 0 || !units[i - 1].isHighSurrogate()))
                    std::abort();
            }
        }
        // A paragraph's left indent must stay within ±31680.
        if (paragraph.leftIndent < -31680 || paragraph.leftIndent > 31680)
            std::abort();
    }
    // The cap applies to the sum over all runs of all paragraphs, not to each run.
    if (chars > limits.maxChars)
        std::abort();
    // The default limits on the same input as well.
    (void)replikat::ReadRtf(rtf).plainText();
    return 0;
}
