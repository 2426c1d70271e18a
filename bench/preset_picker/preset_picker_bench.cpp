// How long the preset picker takes to open over a large preset collection:
// from the dialog call until its tree holds every folder and preset
// (TVM_GETCOUNT, asked from another thread, so it is answered once the
// dialog has finished building and waits for the user), against creating a
// bare tree view and inserting the same items in the same order and the same
// places in the same run. The goal is a median within 3 times the bare tree's.
//   preset_picker_bench [runs, default 7]
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_common.h"
#include "options_ui/preset_picker/preset_picker.h"
#include "resources/resource_ids.h"
#include "wasm/presets.h"

namespace {

constexpr int Groups = 10, TypesPerGroup = 100, PresetsPerType = 10;
// The label's folder, the groups and the aircraft types.
constexpr int Folders = 1 + Groups + Groups * TypesPerGroup;
constexpr int Presets = Groups * TypesPerGroup * PresetsPerType;

std::string TypeName(int g, int t) { return "Type " + std::to_string(g * TypesPerGroup + t); }
std::string PresetName(int g, int t, int p) {
    return "T" + std::to_string(g * TypesPerGroup + t) + "_Switch_" + std::to_string(p) + "_On";
}

bool WriteEvents(const std::string& path) {
    std::string text;
    for (int g = 0; g < Groups; g++)
        for (int t = 0; t < TypesPerGroup; t++) {
            text += "//Group " + std::to_string(g) + "/" + TypeName(g, t) + "\r\n";
            for (int p = 0; p < PresetsPerType; p++)
                text += PresetName(g, t, p) + "#" + std::to_string(p) + " (>L:SWITCH_" + std::to_string(t) + ")\r\n";
        }
    return WriteFileText(path, text);
}

// One opening of the picker: milliseconds until the tree is whole, or -1.
double OpenPicker(HMODULE exe) {
    std::atomic<bool> returned{false};
    std::atomic<double> done{-1};
    double start = 0;
    std::thread watcher([&] {
        HWND dialog = nullptr, tree = nullptr;
        while (!returned && !tree) {
            dialog = FindWindowA("#32770", "Find Preset");
            if (dialog) tree = GetDlgItem(dialog, IDC_PRESET_TREE);
            if (!tree) Sleep(0);
        }
        // Answered only once the dialog's thread waits for messages again.
        while (!returned) {
            DWORD_PTR count = 0;
            SendMessageTimeoutA(tree, TVM_GETCOUNT, 0, 0, SMTO_NORMAL, 60000, &count);
            if (count == DWORD_PTR(Folders + Presets)) {
                done = NowMs() - start;
                break;
            }
        }
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    start = NowMs();
    DialogBoxParamA(exe, MAKEINTRESOURCEA(IDD_FIND_PRESET), nullptr, FindPresetDlg, 0);
    returned = true;
    watcher.join();
    return done;
}

HTREEITEM Insert(HWND tree, HTREEITEM parent, HTREEITEM after, const std::string& text, LPARAM data, int image) {
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<char*>(text.c_str());
    insert.item.lParam = data;
    insert.item.iImage = image;
    insert.item.iSelectedImage = image + 1;
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

// The same items into a bare tree view of the same size: folders made as the
// presets need them, every item sorted into its place as the picker does.
double BareTree() {
    double start = NowMs();
    HWND tree = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                                WS_POPUP | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0, 0, 370,
                                345, nullptr, nullptr, nullptr, nullptr);
    SendMessageA(tree, WM_SETREDRAW, FALSE, 0);
    HTREEITEM label = Insert(tree, TVI_ROOT, TVI_ROOT, "MobiFlight", -1, 0);
    int index = 0;
    for (int g = 0; g < Groups; g++) {
        HTREEITEM group = Insert(tree, label, TVI_SORT, "Group " + std::to_string(g), -1, 0);
        for (int t = 0; t < TypesPerGroup; t++) {
            HTREEITEM type = Insert(tree, group, TVI_SORT, TypeName(g, t), -1, 0);
            for (int p = 0; p < PresetsPerType; p++) {
                char name[64];
                PresetDisplayName(index, name);
                Insert(tree, type, TVI_SORT, name, index++, 2);
            }
        }
    }
    SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
    LRESULT count = SendMessageA(tree, TVM_GETCOUNT, 0, 0);
    double ms = NowMs() - start;
    DestroyWindow(tree);
    return count == Folders + Presets ? ms : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 7;
    if (runs < 1) return 2;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    std::string events = ProgramFolder() + "preset_picker_bench_events.txt";
    if (!WriteEvents(events) || LoadPresetFile(events.c_str(), "MobiFlight") != Presets) {
        fprintf(stderr, "the presets were not loaded\n");
        return 1;
    }
    DeleteFileA(events.c_str());
    HMODULE exe = LoadLibraryExA((ProgramFolder() + "TAVRIX7.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!exe) {
        fprintf(stderr, "TAVRIX7.exe not found beside the benchmark\n");
        return 1;
    }
    std::vector<double> picker, bare;
    for (int i = 0; i < runs; i++) {
        // Alternated, so that a busy spell of the machine falls on both.
        double b = BareTree(), p = OpenPicker(exe);
        if (p < 0 || b < 0) {
            fprintf(stderr, "run %d: the tree did not hold all %d items\n", i, Folders + Presets);
            return 1;
        }
        picker.push_back(p);
        bare.push_back(b);
    }
    double mp = Median(picker), mb = Median(bare);
    printf("preset picker, %d presets in %d folders, %d runs\n", Presets, Folders, runs);
    printf("  picker open until the tree is whole: median %.1f ms (best %.1f)\n", mp,
           *std::min_element(picker.begin(), picker.end()));
    printf("  bare tree view, same items:         median %.1f ms (best %.1f)\n", mb,
           *std::min_element(bare.begin(), bare.end()));
    printf("  ratio %.2f (goal: within 3) %s\n", mp / mb, mp <= 3 * mb ? "met" : "NOT met");
    FreeLibrary(exe);
    return 0;
}
