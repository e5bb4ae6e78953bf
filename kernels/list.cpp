// Which implementation of the kernels is taken: the first supported, or
// the one chosen by name.
#include "list.h"

#include <algorithm>

namespace kernels {

namespace {

const implementation* named = nullptr;  // chosen by name, or none

}  // namespace

bool supported(const implementation& i)
{
    return i.built && std::ranges::all_of(i.needs, has);
}

const implementation& chosen()
{
    if (named)
        return *named;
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
    named = i;
    return true;
}

void choose_best()
{
    named = nullptr;
}

}  // namespace kernels
