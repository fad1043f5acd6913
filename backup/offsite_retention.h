#pragma once

#include <string>
#include <vector>

namespace dyx {

// Which off-site copies a calendar keeps: the newest copy of each of the last
// `daily` days, `weekly` ISO weeks, `monthly` months and `yearly` years that hold a copy
// (the grandfather-father-son rule). Periods without a copy (holidays, a week the server
// was down) do not count, so a gap never costs an older copy its place.

/// How many periods of each length the calendar keeps.
struct KeepRule {
    int daily = 7;
    int weekly = 5;
    int monthly = 12;
    int yearly = 3;
};

/// The copies to keep among `copies` (dated names "YYYYMMDD.ZIP", any order; names that
/// are not dated copies are never kept nor dropped), newest first.
std::vector<std::string> copiesKept(const std::vector<std::string>& copies, const KeepRule& rule);

/// What a prune may do with one listing of the remote folder.
struct PrunePlan {
    std::vector<std::string> keep; ///< newest first
    std::vector<std::string> drop; ///< oldest first
    /// Why nothing may be dropped (empty when the plan may go ahead): the listing is empty,
    /// it holds fewer copies than the last prune kept, or more than half of it would go.
    std::string refusal;
};

/// The plan for one listing. `keptLastTime` is how many copies the previous prune left
/// (0 when none ran). `force` lets a plan that drops more than half of the listing, or that
/// follows a listing shorter than the last kept, go ahead; an empty listing never does.
/// The newest copy is always kept.
PrunePlan planPrune(const std::vector<std::string>& listing, const KeepRule& rule, std::size_t keptLastTime,
                    bool force);

} // namespace dyx
