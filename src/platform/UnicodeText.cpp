/*
 * Counts, cuts and trims UTF-8 text without splitting a character. Counting and cutting run an ICU
 * iterator over the caller's bytes, so its boundaries are byte offsets that go straight into
 * substr; both answer empty text before ICU is touched. Trimming needs no iterator: it decodes
 * single scalars inwards from each end.
 */
#include "platform/UnicodeText.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>

namespace vellowstrand {

namespace {

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// A character break iterator over the UTF-8 bytes; its positions are byte offsets.
class GraphemeIterator {
public:
    explicit GraphemeIterator(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        text_.reset(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
        iterator_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failed status may leave the iterator null, so setText runs only on success; a failure
        // of any of the three calls ends in the throw below.
        if (U_SUCCESS(status)) {
            iterator_->setText(text_.get(), status);
        }
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("Unicode character breaks are unavailable: ") + u_errorName(status));
        }
    }

    icu::BreakIterator& operator*() const { return *iterator_; }
    icu::BreakIterator* operator->() const { return iterator_.get(); }

private:
    // Declared before the iterator so that it is destroyed after it. It refers to the caller's
    // bytes without a copy, so those must outlive this object.
    std::unique_ptr<UText, UTextCloser> text_;
    std::unique_ptr<icu::BreakIterator> iterator_;
};

bool isWhitespaceOrNewline(UChar32 scalar) {
    // These are control characters to Unicode, so the category test below would miss them.
    if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) {
        return true;
    }
    const auto category = u_charType(scalar);
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

}  // namespace

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    GraphemeIterator iterator(text);
    std::size_t count = 0;
    for (iterator->first(); iterator->next() != icu::BreakIterator::DONE;) {
        ++count;
    }
    return count;
}

std::string lastGraphemes(std::string_view text, std::size_t count) {
    if (text.empty()) {
        return {};
    }
    GraphemeIterator iterator(text);
    int32_t start = iterator->last();
    // For "ab" and an "e" with a two-byte combining accent, a count of 2 moves start from 5 to 2
    // to 1. A count of 0 leaves it at the end and gives an empty string.
    for (std::size_t taken = 0; taken < count && start > 0; ++taken) {
        start = iterator->previous();
    }
    return std::string(text.substr(static_cast<std::size_t>(start)));
}

std::string trimWhitespaceAndNewlines(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 scalar = 0;
        U8_NEXT(bytes, next, length, scalar);
        // Ill-formed bytes decode to a negative value and end the trimming, so they are kept.
        if (scalar < 0 || !isWhitespaceOrNewline(scalar)) {
            break;
        }
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 scalar = 0;
        U8_PREV(bytes, start, previous, scalar);
        if (scalar < 0 || !isWhitespaceOrNewline(scalar)) {
            break;
        }
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

}  // namespace vellowstrand
