#pragma once
#include <string>

namespace wexlet {

// The tax authority's public guidance pages the personal-tax screens link to. Kept here, in
// one place, each an https address with a host.
namespace TaxGuidance {
// What an individual can claim as deductions.
const std::string& deductions();
// Working-from-home expenses.
const std::string& workingFromHome();
// Cars, transport and travel.
const std::string& carsTransportTravel();
// The method guidance of an estimate tool: working from home for "WFH", cars otherwise.
const std::string& toolMethod(const std::string& tool);
}  // namespace TaxGuidance

}  // namespace wexlet
