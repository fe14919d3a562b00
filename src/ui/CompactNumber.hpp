#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace vellowstrand {

// `value` in the locale's short compact form as its number data define it (in English 999,
// 1.2K, 1.2M). A locale the number data do not know falls back to their root form.
QString compactNumber(std::int64_t value, const QLocale& locale);

}  // namespace vellowstrand
