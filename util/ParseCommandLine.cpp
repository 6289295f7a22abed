#include "ParseCommandLine.h"

#include <List.h>

#include <cstdlib>
#include <cstring>

namespace {

// Stands in for a quoted or escaped space or tab while the text is split,
// and becomes a space again in the finished word.
const char kGunkChar = 0x01;

// Word bytes: printable ASCII and DEL, tab, newline, the marker, and every
// byte from 0x80 up, so that UTF-8 text stays inside its word. The byte is
// compared unsigned: as a signed char those bytes would end the word and be
// lost.
bool IsValidChar(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte > 0x20 || byte == '\t' || byte == '\n' || c == kGunkChar;
}

// Replaces every space or tab that is quoted or escaped by the marker, so
// that the split keeps it inside its word.
void GunkSpaces(char* text) {
    bool inQuotes = false;
    bool escaped = false;
    for (char* p = text; *p != '\0'; p++) {
        if ((*p == ' ' || *p == '\t') && (inQuotes || escaped))
            *p = kGunkChar;
        if (*p == '"' && !escaped)
            inQuotes = !inQuotes;
        escaped = *p == '\\' ? !escaped : false;
    }
}

// Drops unescaped quotes and backslashes and resolves the escapes, in place.
// Ends the text with two NULs, as the split expects.
void RemoveQuotes(char* text) {
    bool escaped = false;
    char* out = text;
    for (const char* in = text; *in != '\0'; in++) {
        const char c = *in;
        if (c == 'n')
            *out++ = escaped ? '\n' : 'n';
        else if (c == 't')
            *out++ = escaped ? '\t' : 't';
        else if (c == '"' || c == '\\') {
            if (escaped)
                *out++ = c;
        } else
            *out++ = c;
        escaped = c == '\\' ? !escaped : false;
    }
    out[0] = '\0';
    out[1] = '\0';
}

// Finds the word at or after *position, NUL-terminates it in place and moves
// *position past it. Returns NULL when no word is left. Reads one byte past
// a word that ends the text, which is why the buffer ends with two NULs.
char* GetNextWord(char** position) {
    char* p = *position;
    while (*p != '\0' && !IsValidChar(*p))
        *p++ = '\0';
    if (*p == '\0')
        return NULL;
    char* word = p;
    while (*p != '\0' && IsValidChar(*p))
        p++;
    *p = '\0';
    *position = p + 1;
    return word;
}

// A heap copy of word with every marker turned back into a space.
char* UnGunk(const char* word) {
    char* copy = strdup(word);
    for (char* p = copy; *p != '\0'; p++) {
        if (*p == kGunkChar)
            *p = ' ';
    }
    return copy;
}

// The work buffer for splitting text: the text with its quotes removed and
// escapes resolved, followed by two NULs. Freed with free().
char* PrepareWords(const char* text) {
    const size_t length = strlen(text);
    char* buffer = static_cast<char*>(malloc(length + 2));
    memcpy(buffer, text, length + 1);
    buffer[length + 1] = '\0';
    GunkSpaces(buffer);
    RemoveQuotes(buffer);
    return buffer;
}

} // namespace

char** ParseArgvFromString(const char* text, int32& argc) {
    char* buffer = PrepareWords(text);
    BList words;
    char* position = buffer;
    while (char* word = GetNextWord(&position))
        words.AddItem(word);

    argc = words.CountItems();
    char** argv = static_cast<char**>(malloc((static_cast<size_t>(argc) + 1) * sizeof(char*)));
    for (int32 i = 0; i < argc; i++)
        argv[i] = UnGunk(static_cast<const char*>(words.ItemAt(i)));
    argv[argc] = NULL;
    free(buffer);
    return argv;
}

void FreeArgv(char** argv) {
    if (argv == NULL)
        return;
    for (char** word = argv; *word != NULL; word++)
        free(*word);
    free(argv);
}

char** CloneArgv(char** argv) {
    size_t count = 0;
    while (argv[count] != NULL)
        count++;
    char** clone = static_cast<char**>(malloc((count + 1) * sizeof(char*)));
    for (size_t i = 0; i < count; i++)
        clone[i] = strdup(argv[i]);
    clone[count] = NULL;
    return clone;
}

BString ParseArgvZeroFromString(const char* text) {
    char* buffer = PrepareWords(text);
    char* position = buffer;
    BString result;
    if (const char* word = GetNextWord(&position)) {
        char* copy = UnGunk(word);
        result = copy;
        free(copy);
    }
    free(buffer);
    return result;
}

bool EscapeChars(BString& text, char c) {
    if (text.FindFirst(c) < 0)
        return false;
    BString escaped;
    for (int32 i = 0; i < text.Length(); i++) {
        if (text[i] == c)
            escaped += '\\';
        escaped += text[i];
    }
    text = escaped;
    return true;
}

bool DoStandardEscapes(BString& text) {
    // The backslash goes first, so the backslashes added for the others are
    // not doubled. All four always run.
    bool changed = EscapeChars(text, '\\');
    changed |= EscapeChars(text, '"');
    changed |= EscapeChars(text, ' ');
    changed |= EscapeChars(text, '\t');
    return changed;
}
