#include "AuditTrail.hpp"

#include <tuple>

#include "Parallel.hpp"
#include <type_traits>

namespace wexlet {

namespace {

AuditEvent event(std::optional<UUID> entity, std::string action, std::string before, std::string after) {
    AuditEvent e;  // a new id, and the clock read now
    e.entityID = entity;
    e.action = std::move(action);
    e.before = std::move(before);
    e.after = std::move(after);
    return e;
}

// One side of a changed field: its value, or for a list of records the count and the ids of
// the records this side holds that the other side lacks or holds otherwise.
template <class M>
Json sideOf(const M& mine, const M&) {
    return encodeJson(mine);
}
template <class R>
Json sideOf(const RecordList<R>& mine, const RecordList<R>& other) {
    Json ids = Json::array();
    for (const auto& pair : pairByID(other, mine).pairs)
        if (pair.changed && !pair.unchanged()) ids.push_back(pair.changed->id.text());
    return Json{{"count", mine.size()}, {"changedRows", std::move(ids)}};
}

// A changed record named by its changed fields alone, before and after.
template <class T>
std::pair<std::string, std::string> changedFields(const T& before, const T& after) {
    Json was = Json::object(), now = Json::object();
    const auto compare = [&](const auto& field) {
        const auto& a = before.*(field.member);
        const auto& b = after.*(field.member);
        if (valuesEqual(a, b)) return;
        was[field.name] = sideOf(a, b);
        now[field.name] = sideOf(b, a);
    };
    try {
        std::apply([&](const auto&... fields) { (compare(fields), ...); }, Fields<T>::list);
        return {dumpJson(was), dumpJson(now)};
    } catch (const std::exception&) {
        return {};  // a value without a JSON form renders as the empty text, as jsonText does
    }
}

// Records whose change is audited by its changed fields: a BAS quarter carries its lock
// snapshot, thousands of rows that an edit of its lodgment details or checklist leaves alone.
template <class T>
constexpr bool auditedByField = std::is_same_v<T, BASPeriod>;

template <class T>
void track(const RecordList<T>& previous, const RecordList<T>& changed, const std::string& action, const char* kind,
           AppData& library, StepEncodings& encodings) {
    const Pairing<T> pairing = pairByID(previous, changed);
    std::vector<const T*> rendered;
    for (const auto& pair : pairing.pairs) {
        if (pair.unchanged()) continue;
        if (auditedByField<T> && pair.previous && pair.changed) continue;
        if (pair.previous) rendered.push_back(pair.previous);
        if (pair.changed) rendered.push_back(pair.changed);
    }
    encodings.prepare(rendered);
    const std::string label = action + " [" + kind + "]";
    for (const auto& pair : pairing.pairs) {
        if (pair.unchanged()) continue;
        const UUID id = pair.changed ? pair.changed->id : pair.previous->id;
        if (auditedByField<T> && pair.previous && pair.changed) {
            auto [before, after] = changedFields(*pair.previous, *pair.changed);
            library.audit.push_back(event(id, label, std::move(before), std::move(after)));
            continue;
        }
        library.audit.push_back(event(id, label, pair.previous ? encodings.text(*pair.previous) : std::string(),
                                      pair.changed ? encodings.text(*pair.changed) : std::string()));
    }
}

const Receipt* receiptWithID(const AppData& library, const std::optional<UUID>& id) {
    if (!id) return nullptr;
    return library.receipts.find_if([&](const Receipt& r) { return r.id == *id; });
}

}  // namespace

void appendAuditEvents(const AppData& previous, AppData& changed, const std::string& action,
                       const std::optional<UUID>& entity, const Pairing<Transaction>& transactions,
                       StepEncodings& encodings) {
    // A step over every row compares and renders every row: on all cores.
    parallel::forChunks(transactions.pairs.size(), 1024, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) transactions.pairs[i].unchanged();
    });
    std::vector<const Transaction*> rendered;
    for (const auto& pair : transactions.pairs) {
        if (pair.unchanged()) continue;
        if (pair.previous) rendered.push_back(pair.previous);
        if (pair.changed) rendered.push_back(pair.changed);
    }
    encodings.prepare(rendered);
    // Pairs come in the changed list's order, then the removed ones in the previous order.
    std::vector<const IdPair<Transaction>*> audited;
    for (const auto& pair : transactions.pairs)
        if (pair.changed && !pair.unchanged()) audited.push_back(&pair);
    for (const auto& pair : transactions.pairs)
        if (!pair.changed) audited.push_back(&pair);
    // Made in order (each a new id and the clock read now), their texts copied on all cores:
    // every text is encoded already, so the encodings are only read meanwhile.
    std::vector<AuditEvent> events(audited.size());
    parallel::forChunks(audited.size(), 256, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const IdPair<Transaction>& pair = *audited[i];
            AuditEvent& e = events[i];
            e.action = action;
            if (pair.changed) {
                e.entityID = pair.changed->id;
                e.before = pair.previous ? encodings.text(*pair.previous) : std::string("New record");
                e.after = encodings.text(*pair.changed);
            } else {
                e.entityID = pair.previous->id;
                e.before = encodings.text(*pair.previous);
                e.after = "Deleted";
            }
        }
    });
    for (AuditEvent& e : events) changed.audit.push_back(std::move(e));

    track(previous.batches, changed.batches, action, "import", changed, encodings);
    track(previous.tags, changed.tags, action, "tag", changed, encodings);
    track(previous.rules, changed.rules, action, "rule", changed, encodings);
    track(previous.receipts, changed.receipts, action, "receipt", changed, encodings);
    track(previous.periods, changed.periods, action, "BAS", changed, encodings);
    track(previous.tools, changed.tools, action, "calculation", changed, encodings);
    track(previous.assets, changed.assets, action, "asset", changed, encodings);
    track(previous.merchants, changed.merchants, action, "merchant", changed, encodings);
    static const RecordList<WorkspaceDefinition> noWorkspaces;
    track(previous.workspaces ? *previous.workspaces : noWorkspaces, changed.workspaces ? *changed.workspaces : noWorkspaces,
          action, "workspace", changed, encodings);
    track(previous.filters, changed.filters, action, "saved filter", changed, encodings);

    if (!valuesEqual(previous.workflow, changed.workflow))
        changed.audit.push_back(
            event(std::nullopt, action + " [configuration]", jsonText(previous.workflow), jsonText(changed.workflow)));
    for (const auto& [before, after] : {std::pair{jsonText(previous.profile), jsonText(changed.profile)},
                                        std::pair{jsonText(previous.business), jsonText(changed.business)}})
        if (before != after) changed.audit.push_back(event(std::nullopt, action, before, after));

    const Receipt* receiptBefore = receiptWithID(previous, entity);
    const Receipt* receiptAfter =
        previous.receipts.sameList(changed.receipts) ? receiptBefore : receiptWithID(changed, entity);
    changed.audit.push_back(event(entity, action, receiptBefore ? jsonText(*receiptBefore) : std::string(),
                                  receiptAfter ? jsonText(*receiptAfter) : std::string("Saved")));
}

}  // namespace wexlet
