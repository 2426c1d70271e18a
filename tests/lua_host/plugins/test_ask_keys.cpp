// Typed answers of an ipc.ask prompt: editing keys, the 63-character limit,
// the buffer's bounds, and the end of a prompt.
#include "plugin_fixture.h"

#include <cstring>

#include "core/memory.h"
#include "lua_host/plugins/ask_keys.h"
#include "offsets/ipc/ipc_services.h"

namespace {

class AskKeys : public PluginTest {
protected:
    LuaPluginRecord* r = &LuaPluginTable[7];
    static constexpr size_t Guard = 16;
    char* block = nullptr;

    // A prompt of the given size with guard bytes behind it.
    void Ask(uint32_t size) {
        block = static_cast<char*>(MyAllocMem(size + Guard));
        memset(block, 0x5A, size + Guard);
        snprintf(block, size, "Name?\n \n_");
        r->askReply = block;
        r->askReplySize = size;
        r->flags = PluginAskWaiting;
        KeyInputOwner = ~7;
    }
    bool GuardIntact(uint32_t size) const {
        for (size_t i = 0; i < Guard; i++)
            if (block[size + i] != 0x5A) return false;
        return true;
    }
    std::string Answer() const { return strrchr(r->askReply, '\n') + 1; }
    void Type(const char* keys) {
        for (; *keys; keys++) LuaAskKeyInput(static_cast<unsigned char>(*keys), 0);
    }
    void TearDown() override {
        EndLuaAsk(7);
        PluginTest::TearDown();
    }
};

TEST_F(AskKeys, EditingKeys) {
    Ask(256);
    Type("ab");
    LuaAskKeyInput(VK_BACK, 1);
    Type("c");
    EXPECT_EQ(Answer(), "ac_");
    LuaAskKeyInput(VK_DELETE, 1);
    EXPECT_EQ(Answer(), "_");
    Type("xyz");
    LuaAskKeyInput(VK_RETURN, 1);
    EXPECT_EQ(Answer(), "xyz");
    EXPECT_EQ(r->flags & (PluginAskWaiting | PluginAskComplete), PluginAskComplete);
    EXPECT_EQ(KeyInputOwner, 0);
    Type("q");
    EXPECT_EQ(Answer(), "xyz") << "keys after the prompt ended are ignored";
}

TEST_F(AskKeys, TheKeyboardHookReachesThePrompt) {
    Ask(256);
    EXPECT_EQ(KeyInputOwnerNow(), ~7);
    PromptKeystroke(KeyInputOwnerNow(), 'o', 0);
    PromptKeystroke(KeyInputOwnerNow(), 'k', 0);
    PromptKeystroke(KeyInputOwnerNow(), 0, VK_RETURN);
    EXPECT_EQ(Answer(), "ok");
    EXPECT_EQ(KeyInputOwnerNow(), 0);
}

TEST_F(AskKeys, EscapeLeavesAnEmptyAnswer) {
    Ask(256);
    Type("abc");
    LuaAskKeyInput(VK_ESCAPE, 1);
    EXPECT_EQ(Answer(), "");
    EXPECT_EQ(r->flags & (PluginAskWaiting | PluginAskComplete), 0u);
}

TEST_F(AskKeys, AnswersStayInsideTheirLimits) {
    struct Case {
        uint32_t size;
        size_t longest;   // typed characters kept
    } cases[] = {{256, 63}, {16, 6}, {12, 2}, {11, 1}, {10, 0}};
    for (const Case& c : cases) {
        Ask(c.size);
        std::string many(100, 'k');
        Type(many.c_str());
        EXPECT_EQ(Answer(), std::string(c.longest, 'k') + "_") << c.size;
        EXPECT_TRUE(GuardIntact(c.size)) << c.size;
        EndLuaAsk(7);
    }
}

TEST_F(AskKeys, EndingThePromptReleasesTheInputBeforeTheFree) {
    Ask(64);
    EndLuaAsk(7);
    EXPECT_EQ(KeyInputOwner, 0);
    EXPECT_EQ(r->askReply, nullptr);
    Type("z");   // nobody owns the input: nothing is touched
    KeyInputOwner = 1;
    EndLuaAsk(7);
    EXPECT_EQ(KeyInputOwner, 1) << "another feature's prompt is left alone";
    KeyInputOwner = 0;
}

}  // namespace
