#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

namespace parley::shell {

// The emoticon catalogue of animated emoticons.
class AnimiconManager
{
public:
    virtual ~AnimiconManager() = default;
    virtual void updateAnimicon() = 0;
};

} // namespace parley::shell
