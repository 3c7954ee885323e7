#include "base/suggest.h"

#include <algorithm>
#include <limits>

std::size_t edit_distance(const std::string& a, const std::string& b) {
    // Optimal string alignment: a swap of two neighbours counts as one edit, the commonest slip.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string nearest_option(const std::string& typed, const std::vector<std::string>& known) {
    const std::size_t letters = typed.size() - std::min(typed.find_first_not_of('-'), typed.size());
    std::string best;
    std::size_t best_distance = std::numeric_limits<std::size_t>::max();
    for (const std::string& name : known) {
        const std::size_t d = edit_distance(typed, name);
        if (d < best_distance) {
            best = name;
            best_distance = d;
        }
    }
    // Near enough to be a slip, and not so short that any option would be as near.
    const bool near = best_distance >= 1 && best_distance <= 2 && 3 * best_distance <= letters + 1;
    return near ? best : "";
}
