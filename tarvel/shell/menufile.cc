// Reading, writing and building the menu file.
#include "menufile.h"

#include <Xm/CascadeB.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>

#include <cstring>
#include <sys/stat.h>

#include "toolkit/menus.h"

// Converts menu descriptions between a binary file and a MenuFile, builds a Motif menu bar from
// one, and runs the items' default actions. Reader and writer share one block order and a header
// whose entries give each block's presence and count. Items of all menus lie in flat parallel
// lists, divided by itemsPerMenu. An item's action text starts with a kind character, followed by
// an action name or command. The two hooks here carry out commands and quitting, and stay without
// effect while null.
void (*appMenuRunCommand)(Widget, const char *) = nullptr;
void (*appMenuQuit)(void) = nullptr;

namespace {

// The top byte is widened first, because shifting a byte of 0x80 or more into an int's sign bit
// would overflow. Bytes 01 02 00 00 give 513.
uint32_t le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

void putLe32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out += (char)(v >> (8 * i) & 0xff);
}

// Splits a block into its NUL-terminated strings; false when the block
// does not end with a NUL.
bool strings(const std::string &block, std::vector<std::string> *out)
{
    // An empty block is valid and gives no strings. The check for a final NUL guarantees that
    // every find below succeeds; "a", NUL, NUL gives "a" and an empty string.
    out->clear();
    if (block.empty())
        return true;
    if (block.back() != '\0')
        return false;
    for (size_t at = 0; at < block.size();) {
        size_t end = block.find('\0', at);
        out->push_back(block.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

std::vector<int> integers(const std::string &block)
{
    std::vector<int> v;
    for (size_t at = 0; at + 4 <= block.size(); at += 4)
        v.push_back((int)le32(reinterpret_cast<const unsigned char *>(block.data()) + at));
    return v;
}

// The order of the blocks in the file body. Nothing seeks, so the reader must consume even the
// unused blocks to reach the later ones, and changing this order changes the format.
const MenuBlock blockOrder[] = {MNU_STATUS,      MNU_TITLE,          MNU_STARTUP,     MNU_UNUSED1,
                                MNU_UNUSED2,     MNU_UNUSED3,        MNU_MENU_LABELS, MNU_MENU_HELPS,
                                MNU_ITEMS_PER_MENU, MNU_ITEM_LABELS, MNU_ITEM_HELPS,  MNU_ITEM_ACCELS,
                                MNU_ITEM_ACTIONS, MNU_ITEM_KINDS};

// Header counts are in integers for these blocks and in bytes for the others.
bool isIntegerBlock(MenuBlock b) { return b == MNU_ITEMS_PER_MENU || b == MNU_ITEM_KINDS; }

} // namespace

// Returns 0, or 255 after one message on err. *out is assigned only on success, and the file is
// left open for the caller.
int AppReadMenuFile(FILE *file, const char *program, const char *path, MenuFile *out, FILE *err)
{
    auto cantRead = [&] {
        fprintf(err, "%s: Can't read resource file %s.\n", program, path);
        return 255;
    };
    auto wrong = [&] {
        fprintf(err, "%s: Wrong resource file %s.\n", program, path);
        return 255;
    };
    struct stat st;
    if (fstat(fileno(file), &st) != 0)
        return cantRead();
    unsigned char header[menuFileHeaderSize];
    if (fread(header, 1, sizeof header, file) != sizeof header)
        return ferror(file) ? cantRead() : wrong();
    if (memcmp(header, "MNU:", 4) != 0)
        return wrong();
    uint64_t left = (uint64_t)st.st_size - sizeof header;
    // Indexed directly by a block's offset in the header, so most slots stay empty.
    std::string blocks[136];
    for (MenuBlock b : blockOrder) {
        if (!le32(header + b))
            continue;
        // Computed in 64 bits so that a large count times 4 can't wrap, then compared with the
        // bytes left before any memory is reserved.
        uint64_t size = (uint64_t)le32(header + b + 4) * (isIntegerBlock(b) ? 4 : 1);
        if (size > left)
            return wrong();
        blocks[b].resize(size);
        if (size && fread(blocks[b].data(), 1, size, file) != size)
            return ferror(file) ? cantRead() : wrong();
        left -= size;
    }
    MenuFile m;
    std::vector<std::string> v;
    if (!strings(blocks[MNU_STATUS], &v))
        return wrong();
    m.status = v.empty() ? "" : v[0];
    if (!strings(blocks[MNU_TITLE], &v))
        return wrong();
    // Tests the header, not the block, so a title marked present but holding fewer than two
    // strings is rejected. The title is the second string.
    if (le32(header + MNU_TITLE)) {
        if (v.size() < 2)
            return wrong();
        m.hasTitle = true;
        m.title = v[1];
    }
    if (!strings(blocks[MNU_STARTUP], &v))
        return wrong();
    m.startup = v.empty() ? "" : v[0];
    m.itemsPerMenu = integers(blocks[MNU_ITEMS_PER_MENU]);
    m.itemKinds = integers(blocks[MNU_ITEM_KINDS]);
    if (!strings(blocks[MNU_MENU_LABELS], &m.menuLabels) || !strings(blocks[MNU_MENU_HELPS], &m.menuHelps) ||
        !strings(blocks[MNU_ITEM_LABELS], &m.itemLabels) || !strings(blocks[MNU_ITEM_HELPS], &m.itemHelps) ||
        !strings(blocks[MNU_ITEM_ACCELS], &m.itemAccels) || !strings(blocks[MNU_ITEM_ACTIONS], &m.itemActions))
        return wrong();
    // AppCreateMenuBar indexes the lists unchecked and relies on these tests. Counts of 3 and 2
    // need at least 5 entries in each item list; surplus entries are accepted.
    size_t menus = m.itemsPerMenu.size(), items = 0;
    for (int n : m.itemsPerMenu) {
        if (n < 0 || n > 10000)
            return wrong();
        items += (size_t)n;
    }
    if (m.menuLabels.size() < menus || m.menuHelps.size() < menus || m.itemLabels.size() < items ||
        m.itemHelps.size() < items || m.itemAccels.size() < items || m.itemActions.size() < items ||
        m.itemKinds.size() < items)
        return wrong();
    *out = std::move(m);
    return 0;
}

// False means a short write. Bytes may still sit in the stdio buffer after true, so a later flush
// or close can fail.
bool AppWriteMenuFile(FILE *file, const MenuFile &m)
{
    std::string blocks[136];
    auto join = [](const std::vector<std::string> &v) {
        std::string s;
        for (const std::string &x : v)
            s += x + '\0';
        return s;
    };
    auto ints = [](const std::vector<int> &v) {
        std::string s;
        for (int x : v)
            putLe32(s, (uint32_t)x);
        return s;
    };
    // Written even when empty, as a single NUL, whereas an empty startup is left out and reads
    // back as empty.
    blocks[MNU_STATUS] = m.status + '\0';
    if (m.hasTitle)
        blocks[MNU_TITLE] = std::string("tarvel") + '\0' + m.title + '\0';
    if (!m.startup.empty())
        blocks[MNU_STARTUP] = m.startup + '\0';
    blocks[MNU_MENU_LABELS] = join(m.menuLabels);
    blocks[MNU_MENU_HELPS] = join(m.menuHelps);
    blocks[MNU_ITEMS_PER_MENU] = ints(m.itemsPerMenu);
    blocks[MNU_ITEM_LABELS] = join(m.itemLabels);
    blocks[MNU_ITEM_HELPS] = join(m.itemHelps);
    blocks[MNU_ITEM_ACCELS] = join(m.itemAccels);
    blocks[MNU_ITEM_ACTIONS] = join(m.itemActions);
    blocks[MNU_ITEM_KINDS] = ints(m.itemKinds);
    std::string header("MNU:", 4);
    header.resize(menuFileHeaderSize, '\0');
    std::string body;
    for (MenuBlock b : blockOrder) {
        if (blocks[b].empty())
            continue;
        std::string word;
        putLe32(word, 1);
        // Five item kinds fill 20 bytes and are stored as 5. The 8-byte entry replaces 8 bytes, so
        // the header keeps its size.
        putLe32(word, (uint32_t)(blocks[b].size() / (isIntegerBlock(b) ? 4 : 1)));
        header.replace(b, 8, word);
        body += blocks[b];
    }
    return fwrite(header.data(), 1, header.size(), file) == header.size() &&
           fwrite(body.data(), 1, body.size(), file) == body.size();
}

// Only the low three bits of kind count, so the character '5' (0x35) acts as 5. Except for 5,
// which returns 0, the result is those bits less one: 2 gives 1, and 0 gives -1.
int AppMenuDefaultAction(Widget w, int kind, const char *command)
{
    int bits = kind & 7;
    if (bits == 2 || bits == 3) {
        // Through the orderly quit, so that settings are written and the
        // varn server is told goodbye.
        if (appMenuQuit)
            appMenuQuit();
    } else if (bits == 5) {
        if (appMenuRunCommand && command && *command)
            appMenuRunCommand(w, command);
        return 0;
    }
    return bits - 1;
}

void AppMenuItemCallback(Widget w, XtPointer action, XtPointer)
{
    // "5make" runs the command "make"; null or empty text does nothing.
    const char *text = static_cast<const char *>(action);
    if (text && *text)
        AppMenuDefaultAction(w, (unsigned char)text[0], text + 1);
}

Widget AppCreateMenuBar(Widget parent, const MenuFile &menu, const AppAction *actions)
{
    size_t menus = menu.itemsPerMenu.size();
    // The extra entry stays value-initialized after the last real one, here and in each submenu.
    std::vector<XjtMenuItem> bar(menus + 1);
    std::vector<std::vector<XjtMenuItem>> subs(menus);
    // Runs on across menus: with counts 3 and 2, the second menu starts at item 3.
    size_t item = 0;
    for (size_t i = 0; i < menus; i++) {
        subs[i].resize((size_t)menu.itemsPerMenu[i] + 1);
        for (int j = 0; j < menu.itemsPerMenu[i]; j++, item++) {
            const std::string &action = menu.itemActions[item];
            XtCallbackProc proc = AppMenuItemCallback;
            // Compares from the second character, past the kind. The size test also keeps compare
            // from throwing on an empty action. The first match wins; otherwise the default
            // callback stays.
            for (const AppAction *a = actions; a && a->name; a++)
                if (action.size() > 1 && action.compare(1, std::string::npos, a->name) == 0) {
                    proc = a->procedure;
                    break;
                }
            const char *accel = menu.itemAccels[item] == "none" ? nullptr : menu.itemAccels[item].c_str();
            // The callback data points into menu's own action string, with no copy made here, so
            // it is valid only while that string is unchanged. The class depends on itemKinds, not
            // on the action's kind character.
            XjtPrepareMenuItem(&subs[i][(size_t)j], menu.itemLabels[item].c_str(), menu.itemHelps[item].c_str(),
                               accel,
                               menu.itemKinds[item] == 3 ? &xmToggleButtonWidgetClass : &xmPushButtonWidgetClass,
                               proc, (XtPointer)menu.itemActions[item].c_str(), nullptr, nullptr);
        }
        XjtPrepareMenuItem(&bar[i], menu.menuLabels[i].c_str(), menu.menuHelps[i].c_str(), nullptr,
                           &xmCascadeButtonWidgetClass, nullptr, nullptr, nullptr, subs[i].data());
    }
    XjtMenu description = {XjtMENU_BAR, "XjtMenuBar", 0, 0, 0, 0, bar.data()};
    Widget w = XjtCreateMenu(parent, &description);
    // Frees the strings held by a prepared item. This must wait until XjtCreateMenu has used them,
    // and happens even if it returned null.
    auto release = [](XjtMenuItem &it) {
        XtFree(const_cast<char *>(it.name));
        XtFree(const_cast<char *>(it.accelerator));
        XtFree(const_cast<char *>(it.acceleratorText));
        XtFree(const_cast<char *>(it.help));
    };
    for (size_t i = 0; i < menus; i++) {
        for (size_t j = 0; j + 1 < subs[i].size(); j++)
            release(subs[i][j]);
        release(bar[i]);
    }
    return w;
}
