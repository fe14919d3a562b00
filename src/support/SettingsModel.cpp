#include "support/SettingsModel.hpp"
