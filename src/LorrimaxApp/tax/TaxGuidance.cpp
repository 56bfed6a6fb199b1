/*
 * Hands out page addresses as references to function-local statics, built on first use and valid
 * until the program ends. The two narrower pages extend the address from deductions(), so changing
 * that one moves all three.
 */
#include "tax/TaxGuidance.hpp"

namespace wexlet::TaxGuidance {

const std::string& deductions() {
    static const std::string address =
        "https://www.ato.gov.au/individuals-and-families/income-deductions-offsets-and-records/"
        "deductions-you-can-claim";
    return address;
}

const std::string& workingFromHome() {
    static const std::string address = deductions() + "/working-from-home-expenses";
    return address;
}

const std::string& carsTransportTravel() {
    static const std::string address = deductions() + "/transport-and-travel-expenses";
    return address;
}

const std::string& toolMethod(const std::string& tool) {
    return tool == "WFH" ? workingFromHome() : carsTransportTravel();
}

}  // namespace wexlet::TaxGuidance
