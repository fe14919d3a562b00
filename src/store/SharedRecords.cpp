#include "store/SharedRecords.hpp"

namespace vellowstrand {

DatabaseStatistics DatabaseStatistics::load(SQLiteConnection& /*connection*/) { return {}; }

}  // namespace vellowstrand
