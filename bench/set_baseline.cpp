// The straightforward ordered-set counter that tally-set is measured
// against: standard stream extraction and a plain insert. Built twice: as
// it stands, with the streams synced to C stdio, and with UNSYNCED_STREAMS,
// as one who knows the streams writes it.
#include <iostream>
#include <set>
#include <string>

int main()
{
#ifdef UNSYNCED_STREAMS
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
#endif
    std::set<std::string> S;
    int n = 0;
    std::cin >> n;
    for (int i = 1; i <= n; i++) {
        std::string word;
        std::cin >> word;
        S.insert(word);
    }
    std::cout << S.size() << '\n';
}
