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

void Codec<AppData>::write(std::string& out, const AppData& value) { ReflectedCodec<AppData>::write(out, value); }

void Codec<AppData>::read(JsonReader& reader, AppData& out) { ReflectedCodec<AppData>::read(reader, out); }

bool Codec<AppData>::equals(const AppData& a, const AppData& b) { return ReflectedCodec<AppData>::equals(a, b); }

}  // namespace wexlet
