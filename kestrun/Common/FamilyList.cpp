/*
 * Answers lookups over the descriptors that all() supplies: a family by its code, and the object
 * of a found device by its attachment and picked value. The image patterns and model rules that
 * the families list separately are each merged into one sorted list on first use. Those lists then
 * stay unchanged, so callers may keep the returned references.
 */
#include "kestrun/Common/FamilyList.h"

#include "kestrun/Common/FWKDevice.h"

#include <algorithm>

namespace families {
namespace {

// Orders 20, 10, 20 become 10, 20, 20, with the two 20s still in the sequence of the family list.
template <class Rule>
void sortByOrder(std::vector<Rule>& rules)
{
    // Stable, so that the list decides between equal orders.
    std::stable_sort(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) { return a.order < b.order; });
}

bool picks(const Descriptor& family, Attachment attachment, int value)
{
    // Values are comparable only within one attachment: a 2 can be a library index or a disk type.
    if (family.attachment != attachment)
        return false;
    for (int picked : family.picks)
        if (picked == value)
            return true;
    return false;
}

}  // namespace

const Descriptor* byCode(int code)
{
    for (const Descriptor* family : all())
        if (family->code == code)
            return family;
    return nullptr;
}

const std::vector<FamilyPattern>& imagePatterns()
{
    // Built once, on the first call.
    static const std::vector<FamilyPattern> merged = [] {
        // Carries the order next to the pattern for sorting, since FamilyPattern has no field for
        // it.
        struct Ordered {
            int order;
            FamilyPattern pattern;
        };
        std::vector<Ordered> ordered;
        for (const Descriptor* family : all())
            for (const ImagePattern& p : family->imagePatterns)
                ordered.push_back({p.order, {p.pattern, family->code}});
        sortByOrder(ordered);
        std::vector<FamilyPattern> patterns;
        for (const Ordered& o : ordered)
            patterns.push_back(o.pattern);
        return patterns;
    }();
    return merged;
}

const std::vector<ModelRule>& modelRules()
{
    static const std::vector<ModelRule> merged = [] {
        std::vector<ModelRule> rules;
        for (const Descriptor* family : all())
            rules.insert(rules.end(), family->modelRules.begin(), family->modelRules.end());
        sortByOrder(rules);
        return rules;
    }();
    return merged;
}

std::unique_ptr<FWKDevice> newDevice(Attachment attachment, const Found& found, FWKStoreLibTalker* talker,
                                     Numbering& numbering)
{
    // The first family in the list that picks the value creates the object; later ones are not
    // asked.
    for (const Descriptor* family : all())
        if (picks(*family, attachment, found.picked))
            return family->newDevice(found, talker, numbering);
    return nullptr;
}

}  // namespace families
