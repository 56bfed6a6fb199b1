/*
 * Reads optional workflow settings through one shared default object and creates stored ones only
 * when they are edited.
 */
#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

const WorkflowData& AppData::workflowOrDefault() const {
    static const WorkflowData defaults;
    return workflow ? *workflow : defaults;
}

WorkflowData& AppData::editWorkflow() {
    if (!workflow) workflow = WorkflowData();
    return *workflow;
}

}  // namespace wexlet
