// Named values: RtValuesOpen, RtValuesClose, RtValuesPut, RtValuesGet,
// RtValuesGetWithName, RtValuesRemove. The stores are ordered maps in this
// process, so that a walk by name visits the items in name order.
#include "rt.h"
#include "rtinternal.h"

#include <map>
#include <string>
#include <string_view>

namespace {

using Store = std::map<std::string, NamedValue, std::less<>>;

// Each handle points at a map owned by `byName`. Map nodes stay in place when other entries are
// added, so these pointers hold as long as no store is erased from `byName`, and nothing here
// erases one.
struct Stores {
    std::map<std::string, Store, std::less<>> byName;
    std::map<std::int32_t, Store*> handles;
    // Incremented before use, so the first handle is 1 and a closed handle's number is not handed
    // out again by later opens.
    std::int32_t lastHandle = 0;
};

Stores& stores()
{
    static Stores all;
    return all;
}

constexpr std::string_view kNoName = "no store name";
constexpr std::string_view kBadHandle = "invalid named-value handle";
constexpr std::string_view kNoItem = "no such item";
constexpr std::string_view kBadArgument = "invalid item name or type code";

// Null for a handle that was not issued or is already closed; callers turn that into `badHandle`.
Store* storeOf(std::int32_t handle)
{
    const auto it = stores().handles.find(handle);
    return it == stores().handles.end() ? nullptr : it->second;
}

void report(RtValuesResult& result, RtValuesResult value, std::array<char, 40>& text)
{
    result = value;
    switch (value) {
    case RtValuesResult::ok: rtPutText(text, {}); break;
    case RtValuesResult::noItem: rtPutText(text, kNoItem); break;
    case RtValuesResult::badHandle: rtPutText(text, kBadHandle); break;
    case RtValuesResult::badArgument: rtPutText(text, kBadArgument); break;
    }
}

} // namespace

// A name that trims to nothing fails and leaves `handle` as the caller had it.
void RtValuesOpen(std::span<const char, 18> store, std::int32_t& handle, bool& ok, std::array<char, 40>& text)
{
    const std::string_view name = rtTrimmed(store);
    ok = !name.empty();
    if (!ok) {
        rtPutText(text, kNoName);
        return;
    }
    auto& all = stores();
    // An existing store is kept with its items: opening the same name twice gives, say, handles 1
    // and 2 on one map, and a put through 1 is seen through 2.
    auto it = all.byName.try_emplace(std::string(name)).first;
    handle = ++all.lastHandle;
    all.handles.emplace(handle, &it->second);
    rtPutText(text, {});
}

// Drops the handle only. The store and its items stay, so a later open of the same name finds them
// again; a second close of one handle fails.
void RtValuesClose(std::int32_t handle, bool& ok, std::array<char, 40>& text)
{
    ok = stores().handles.erase(handle) == 1;
    rtPutText(text, ok ? std::string_view{} : kBadHandle);
}

void RtValuesPut(std::int32_t handle, std::span<const char, 18> item, const NamedValue& value,
                 RtValuesResult& result, std::array<char, 40>& text)
{
    Store* store = storeOf(handle);
    const std::string_view name = rtTrimmed(item);
    if (store == nullptr) return report(result, RtValuesResult::badHandle, text);
    // Checked before the map is touched, since `operator[]` would insert the item. A valid put
    // replaces an earlier value of the same name.
    if (name.empty() || value.type >= kNamedValueTypes)
        return report(result, RtValuesResult::badArgument, text);
    (*store)[std::string(name)] = value;
    report(result, RtValuesResult::ok, text);
}

void RtValuesGet(std::int32_t handle, std::span<const char, 18> item, NamedValue& value,
                 RtValuesResult& result, std::array<char, 40>& text)
{
    const Store* store = storeOf(handle);
    if (store == nullptr) return report(result, RtValuesResult::badHandle, text);
    const auto it = store->find(rtTrimmed(item));
    if (it == store->end()) return report(result, RtValuesResult::noItem, text);
    value = it->second;
    report(result, RtValuesResult::ok, text);
}

void RtValuesGetWithName(std::int32_t handle, std::span<const char, 18> after, std::array<char, 18>& item,
                         NamedValue& value, RtValuesResult& result, std::array<char, 40>& text)
{
    const Store* store = storeOf(handle);
    if (store == nullptr) return report(result, RtValuesResult::badHandle, text);
    const std::string_view name = rtTrimmed(after);
    // `upper_bound` finds the first name strictly greater than `after`, which itself need not
    // exist. With items A and C, an empty name yields A, A or B yields C, and C yields `noItem`,
    // so a walk can go on after removing the item it just visited.
    const auto it = name.empty() ? store->begin() : store->upper_bound(name);
    if (it == store->end()) return report(result, RtValuesResult::noItem, text);
    rtPutText(item, it->first);
    value = it->second;
    report(result, RtValuesResult::ok, text);
}

void RtValuesRemove(std::int32_t handle, std::span<const char, 18> item, RtValuesResult& result,
                    std::array<char, 40>& text)
{
    Store* store = storeOf(handle);
    if (store == nullptr) return report(result, RtValuesResult::badHandle, text);
    const bool removed = store->erase(std::string(rtTrimmed(item))) == 1;
    report(result, removed ? RtValuesResult::ok : RtValuesResult::noItem, text);
}
