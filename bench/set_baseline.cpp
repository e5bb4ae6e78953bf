// The straightforward ordered-set counter that tally-set is measured
// against: standard stream extraction and a plain insert.
#include <iostream>
#include <set>
#include <string>

int main()
{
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
