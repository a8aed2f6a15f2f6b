/*
 * Decodes UTF-8 bytes into a UTF-16 view held by a reusable TextBuffer. Bytes are widened one to
 * one into the buffer's array. Text with any byte of 0x80 or above is decoded again by Qt into the
 * buffer's fallback string. The view returned points into one of these and lasts until the buffer
 * is used again.
 */
#include "textbuffer.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>

namespace replikat::store {

char16_t* TextBuffer::room(qsizetype size) {
    if (size > capacity_) {
        // Grows to at least double the capacity, without keeping the old contents. At capacity 40,
        // a request for 50 gives 80 and a request for 100 gives 100.
        capacity_ = std::max<qsizetype>(size, 2 * capacity_);
        data_ = std::make_unique<char16_t[]>(static_cast<size_t>(capacity_));
    }
    return data_.get();
}

QStringView DecodeInto(const unsigned char* bytes, qsizetype size, TextBuffer& buffer) {
    if (!bytes)
        size = 0;
    // Widened as if ASCII in one pass; the rare text that was not is decoded again.
    char16_t* out = buffer.room(size);
    qsizetype i = 0;
    unsigned char any = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    __m128i seen = zero;
    // SSE2 widens 16 bytes per step by interleaving them with zero bytes, and `seen` ORs them all
    // so that one movemask shows whether any byte had its top bit set. A size of 27 goes 16 here,
    // 8 in the half step and 3 in the tail loop.
    for (; i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        seen = _mm_or_si128(seen, chunk);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(chunk, zero));
    }
    if (i + 8 <= size) {
        const __m128i chunk = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i));
        seen = _mm_or_si128(seen, chunk);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(chunk, zero));
        i += 8;
    }
    if (_mm_movemask_epi8(seen) != 0)
        any = 0x80;
#endif
    for (; i < size; ++i) {
        any |= bytes[i];
        out[i] = bytes[i];
    }
    // A byte with bit 7 set marks input that is not ASCII, and the widened copy is then not used.
    if (any >= 0x80) {
        buffer.fallback() = QString::fromUtf8(reinterpret_cast<const char*>(bytes), size);
        return buffer.fallback();
    }
    return QStringView(out, size);
}

} // namespace replikat::store
