#include "options_ui/preset_picker/preset_picker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/log.h"
#include "core/window/main_window.h"
#include "options_ui/list_line/list_line.h"
#include "resources/resource_ids.h"
#include "wasm/presets.h"

char PresetPreselectName[64];
char PresetLastChoice[64];

namespace {

// One folder of the tree; the records live only while the dialog is open.
struct FolderRecord {
    char name[64];
    uint64_t parent;   // tree item, 0 for the top level
    uint64_t item;
};

FolderRecord* Folders;
int32_t FolderCount, FolderRoom;
// (parent, name) -> record, so that thousands of folders are found at once.
std::unordered_map<std::string, int32_t> FolderIndex;
HIMAGELIST PresetImages;

enum PresetImage { ImageOpenFolder, ImageClosedFolder, ImagePreset, ImageSelectedPreset };
constexpr LPARAM FolderData = -1;

std::string FolderKey(const char* name, HTREEITEM parent) {
    std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
    return key.append(name);
}

void FreeFolders() {
    free(Folders);
    Folders = nullptr;
    FolderCount = FolderRoom = 0;
    FolderIndex.clear();
}

bool GrowFolders() {
    if (FolderCount < FolderRoom) return true;
    int32_t room = FolderRoom ? FolderRoom * 2 : 64;
    auto* grown = static_cast<FolderRecord*>(realloc(Folders, size_t(room) * sizeof(FolderRecord)));
    if (!grown) return false;
    Folders = grown;
    FolderRoom = room;
    return true;
}

HTREEITEM InsertItem(HWND tree, HTREEITEM parent, HTREEITEM after, const char* text, LPARAM data, int image) {
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<char*>(text);
    insert.item.lParam = data;
    insert.item.iImage = image;
    insert.item.iSelectedImage = image + 1;
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

void CreatePresetImages(HWND dialog, HWND tree) {
    static const struct {
        int id;
        const char* name;
    } bitmaps[] = {{IDB_OPEN_FOLDER, "IDB_OPEN_FOLDER"},
                   {IDB_CLOSED_FOLDER, "IDB_CLOSED_FOLDER"},
                   {IDB_PRESET, "IDB_PRESET"},
                   {IDB_SELECTED_PRESET, "IDB_SELECTED_PRESET"}};
    // The dialog's own module holds the bitmaps with its template.
    auto module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
    PresetImages = ImageList_Create(16, 16, ILC_COLOR16, 2, 10);
    for (const auto& b : bitmaps) {
        HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(b.id));
        if (!bitmap) {
            LogF("*** Failed to load bitmap for %s", b.name);
            continue;
        }
        if (PresetImages) ImageList_Add(PresetImages, bitmap, nullptr);
        DeleteObject(bitmap);
    }
    SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(PresetImages));
}

// Walks the preset's category path, a folder per part; the last folder, or 0
// for the top level. Empty parts ("a//b", a path ending in "/") make no
// nameless folders.
HTREEITEM PresetFolder(HWND dialog, const char* category) {
    HTREEITEM parent = nullptr;
    const char* p = category;
    while (*p) {
        const char* end = strchr(p, '/');
        size_t length = end ? size_t(end - p) : strlen(p);
        if (length) {
            char name[64];
            // Folder names hold 63 characters; a longer part is cut.
            snprintf(name, sizeof name, "%.*s", int(length < 63 ? length : 63), p);
            HTREEITEM folder = AddPresetFolderNode(dialog, name, parent);
            if (!folder) break;   // logged; the preset goes under the folders made so far
            parent = folder;
        }
        p += length;
        if (*p == '/') p++;
    }
    return parent;
}

}  // namespace

void SetPresetPreselection(const char* listText) {
    snprintf(PresetPreselectName, sizeof PresetPreselectName, "%s", listText ? listText : "");
    PresetPreselectName[strcspn(PresetPreselectName, "\r\n")] = 0;
    size_t n = strlen(PresetPreselectName);
    while (n && PresetPreselectName[n - 1] == ' ') PresetPreselectName[--n] = 0;
}

void PresetDisplayName(int32_t index, char (&name)[64]) {
    snprintf(name, sizeof name, "%s", FormatListLine(PresetTable[index].name, uint32_t(index)));
    name[strcspn(name, "\r\n")] = 0;
    size_t n = strlen(name);
    while (n && name[n - 1] == ' ') name[--n] = 0;
}

HTREEITEM AddPresetFolderNode(HWND dialog, const char* name, HTREEITEM parent) {
    std::string key = FolderKey(name, parent);
    auto found = FolderIndex.find(key);
    if (found != FolderIndex.end()) return reinterpret_cast<HTREEITEM>(Folders[found->second].item);
    if (!GrowFolders()) {
        LogF(FolderCount ? "**** Failed to allocate memory for TreeNode"
                         : "**** Failed to allocate memory for root TreeNode");
        return nullptr;
    }
    HWND tree = GetDlgItem(dialog, IDC_PRESET_TREE);
    HTREEITEM item = InsertItem(tree, parent, parent ? TVI_SORT : TVI_ROOT, name, FolderData, ImageOpenFolder);
    if (!item) return nullptr;
    FolderRecord& r = Folders[FolderCount];
    snprintf(r.name, sizeof r.name, "%s", name);
    r.parent = reinterpret_cast<uint64_t>(parent);
    r.item = reinterpret_cast<uint64_t>(item);
    FolderIndex.emplace(std::move(key), FolderCount++);
    return item;
}

void FillPresetTree(HWND dialog) {
    HWND tree = GetDlgItem(dialog, IDC_PRESET_TREE);
    CreatePresetImages(dialog, tree);
    HTREEITEM chosen = nullptr, lastFolder = nullptr;
    // Thousands of items: the tree draws once, at the end.
    SendMessageA(tree, WM_SETREDRAW, FALSE, 0);
    for (int32_t i = 0; i < PresetCount; i++) {
        HTREEITEM folder = PresetFolder(dialog, PresetTable[i].category);
        char name[64];
        PresetDisplayName(i, name);
        HTREEITEM item = InsertItem(tree, folder, TVI_SORT, name, i, ImagePreset);
        if (PresetPreselectName[0]) {
            if (!chosen && strcmp(name, PresetPreselectName) == 0) chosen = item;
        } else if (!lastFolder && PresetLastChoice[0] && strcmp(name, PresetLastChoice) == 0) {
            lastFolder = folder;
        }
    }
    SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
    if (chosen) {
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(chosen));
    } else if (lastFolder) {
        SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(lastFolder));
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(lastFolder));
    }
    InvalidateRect(tree, nullptr, TRUE);
}

namespace {

void ClosePicker(HWND dialog, INT_PTR result) {
    PresetPreselectName[0] = 0;
    FreeFolders();
    EndDialog(dialog, result);
}

// "Select": a preset ends the picker with its control number; a folder, or
// no selection, leaves it open.
void SelectPreset(HWND dialog) {
    HWND tree = GetDlgItem(dialog, IDC_PRESET_TREE);
    TVITEMA item = {};
    item.mask = TVIF_PARAM;
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item.hItem || !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return;
    if (item.lParam < 0 || item.lParam >= PresetCount) return;
    auto index = int32_t(item.lParam);
    PresetDisplayName(index, PresetLastChoice);
    ClosePicker(dialog, INT_PTR(uint32_t(index) | PresetControlFlag));
}

}  // namespace

INT_PTR CALLBACK FindPresetDlg(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        FreeFolders();
        FillPresetTree(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) SelectPreset(dialog);
        else if (LOWORD(wParam) == IDCANCEL) ClosePicker(dialog, -1);
        else return FALSE;
        return TRUE;
    case WM_DESTROY:
        FreeFolders();
        if (PresetImages) ImageList_Destroy(PresetImages);
        PresetImages = nullptr;
        return FALSE;
    }
    return FALSE;
}

INT_PTR RunPresetPicker(HWND owner, const char* listText) {
    // The tree's window class must exist before the template's controls are made.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    SetPresetPreselection(listText);
    return DialogBoxParamA(ProgramInstance, MAKEINTRESOURCEA(IDD_FIND_PRESET), owner, FindPresetDlg, 0);
}
