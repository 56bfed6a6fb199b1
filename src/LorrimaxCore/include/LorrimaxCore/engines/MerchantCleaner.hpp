#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LorrimaxCore/model/ClassificationRecords.hpp"
#include "LorrimaxCore/model/RecordList.hpp"

namespace wexlet {

// Bank descriptions to short merchant names.
namespace MerchantCleaner {

// The built-in keywords (upper case) and their names, in the order they are tried.
const std::vector<std::pair<std::string, std::string>>& known();

// A library merchant whose alias is the whole description (ignoring case), else the
// first built-in keyword contained in the upper-cased description, else the trimmed
// description with every word capitalised.
std::string clean(std::string_view description, const RecordList<Merchant>& merchants);
std::string clean(std::string_view description);

// The comparison form of a merchant text: cleaned without library merchants, trimmed,
// folded under "en_AU" and with white-space runs joined by one space.
std::string merchantKey(std::string_view text);

}  // namespace MerchantCleaner

}  // namespace wexlet
