// Which implementation of the kernels is taken: the first supported, or
// the one chosen by name.
#include "list.h"

#include <algorithm>

namespace kernels {

namespace {

const implementation* chosen_by_name = nullptr;  // or none

}  // namespace

bool supported(const implementation& i)
{
    return i.built && std::ranges::all_of(i.needs, has);
}

const implementation& chosen()
{
    if (chosen_by_name)
        return *chosen_by_name;
    for (const implementation& i : list)
        if (supported(i))
            return i;
    return list[count - 1];
}

bool choose(std::string_view name)
{
    const implementation* i = find(name);
    if (!i || !supported(*i))
        return false;
    chosen_by_name = i;
    return true;
}

void choose_best()
{
    chosen_by_name = nullptr;
}

}  // namespace kernels
