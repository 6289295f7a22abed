// Command words for tests that build actuators without the tokenizer.
#pragma once

#include <SupportDefs.h>

#include <initializer_list>
#include <string>
#include <vector>

// The words of a command text as the argument vector an actuator's
// constructor takes: argc words and a NULL entry.
class Words {
public:
    Words(std::initializer_list<const char*> words) : fWords(words.begin(), words.end()) {
        for (std::string& word : fWords)
            fArgv.push_back(word.data());
        fArgv.push_back(nullptr);
    }
    int32 Count() const { return int32(fWords.size()); }
    char** Argv() { return fArgv.data(); }

private:
    std::vector<std::string> fWords;
    std::vector<char*> fArgv;
};
