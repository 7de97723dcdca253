#include "voltaic/devices/visitor_returns.h"

#include <iterator>
#include <utility>

namespace voltaic::devices {

namespace {

// The records of `from` whose ids `into` lacks move over; into's own stay. Into an empty
// record all of them move at once: the first of the save's folds takes a whole copy's records
// without inserting them one by one. Ids order as their names were made (the name maps lay
// the texts out at rising addresses), and the walks visit the devices in that order, so a
// copy's records mostly come after the total's last: those go in at the end without a search
// down the tree.
void take_records(save_restore_return& into, save_restore_return& from) {
    auto& records = into.data;
    if (records.empty()) {
        records.swap(from.data);
        return;
    }
    for (auto next = from.data.begin(); next != from.data.end();) {
        auto const record = next++;
        if (std::prev(records.end())->first < record->first) {
            records.insert(records.end(), from.data.extract(record));
            continue;
        }
        auto const place = records.lower_bound(record->first);
        if (place == records.end() || record->first < place->first)
            records.insert(place, from.data.extract(record));
    }
}

} // namespace

device_stats::~device_stats() = default;

void merge(all_true_return& into, all_true_return const& answer) {
    into.all_true = into.all_true && answer.all_true;
}

void merge(max_double_return& into, max_double_return const& answer) {
    if (answer.value > into.value) {
        into.value = answer.value;
        into.ids = answer.ids;
    } else if (answer.value == into.value) {
        into.ids.insert(answer.ids.begin(), answer.ids.end());
    }
}

void merge(boundstep_return& into, boundstep_return const& answer) {
    if (answer.step < into.step) {
        into.step = answer.step;
        into.ids = answer.ids;
        into.bounded = into.bounded || answer.bounded;
    } else if (answer.step == into.step) {
        into.ids.insert(answer.ids.begin(), answer.ids.end());
        into.bounded = into.bounded || answer.bounded;
    }
}

void merge(check_step_return& into, check_step_return const& answer) {
    if (answer.step < into.step) {
        into.step = answer.step;
        into.ids = answer.ids;
    } else if (answer.step == into.step) {
        into.ids.insert(answer.ids.begin(), answer.ids.end());
    }
}

void merge(boundstep_return& into, boundstep_return&& answer) {
    if (answer.step < into.step) {
        into.step = answer.step;
        into.ids = std::move(answer.ids);
        into.bounded = into.bounded || answer.bounded;
    } else if (answer.step == into.step) {
        into.ids.merge(std::move(answer.ids));
        into.bounded = into.bounded || answer.bounded;
    }
}

void merge(check_step_return& into, check_step_return&& answer) {
    if (answer.step < into.step) {
        into.step = answer.step;
        into.ids = std::move(answer.ids);
    } else if (answer.step == into.step) {
        into.ids.merge(std::move(answer.ids));
    }
}

void merge(save_restore_return& into, save_restore_return const& answer) {
    if (answer.ok) {
        into.data.insert(answer.data.begin(), answer.data.end());
    } else {
        into.ok = false;
    }
}

void merge(save_restore_return& into, save_restore_return&& answer) {
    if (answer.ok) {
        take_records(into, answer);
    } else {
        into.ok = false;
    }
}

void merge(check_src_tran_init_return& into, check_src_tran_init_return const& answer) {
    if (answer.value > into.value) {
        into.value = answer.value;
    }
    into.error = into.error || answer.error;
}

void merge(unneeded_pins_return& into, unneeded_pins_return const& answer) {
    into.pins.insert(into.pins.end(), answer.pins.begin(), answer.pins.end());
}

void merge(unneeded_pins_return& into, unneeded_pins_return&& answer) {
    // One at a time: the range insert of the small vector costs more than the appends.
    for (unneeded_pins_return::unneeded_pin& pin : answer.pins) {
        into.pins.push_back(std::move(pin));
    }
}

void merge_visitor_return(all_true_return& into, all_true_return const& copy) {
    merge(into, copy);
}

void merge_visitor_return(save_restore_return& into, save_restore_return const& copy) {
    into.data.insert(copy.data.begin(), copy.data.end());
    into.ok = into.ok && copy.ok;
}

void merge_visitor_return(save_restore_return& into, save_restore_return&& copy) {
    take_records(into, copy);
    into.ok = into.ok && copy.ok;
}

} // namespace voltaic::devices
