/*
 * Formats an integer with ICU's number formatter for a Qt locale. The locale is first carried over
 * to ICU by its BCP 47 tag; a tag ICU rejects becomes the root locale, and a failed formatting
 * becomes plain digits, so the caller gets text and not an error.
 */
#include "ui/CompactNumber.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace vellowstrand {

namespace {

icu::Locale icuLocale(const QLocale& locale) {
    // Qt's "C" locale is the untranslated one; the number data call it en_US_POSIX.
    if (locale.language() == QLocale::C) {
        return icu::Locale("en_US_POSIX");
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    return U_SUCCESS(status) ? result : icu::Locale::getRoot();
}

}  // namespace

QString compactNumber(std::int64_t value, const QLocale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(icuLocale(locale))
                                        .notation(icu::number::Notation::compactShort())
                                        .formatInt(value, status)
                                        .toString(status);
    if (U_FAILURE(status)) {
        // Plain decimal digits without grouping: 1200 gives "1200".
        return QString::number(value);
    }
    // Both libraries hold UTF-16, so the buffer is read as QChar and copied. The length is passed
    // because getBuffer() does not promise a terminating null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace vellowstrand
