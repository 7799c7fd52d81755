// What a host does for a movie once the style is initialized: the durations, the construction
// and the timeline, written as XTL. Every call is expected to succeed; the XTL is empty when no
// timeline came back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/Host.h"
#include "interfaces/vxstyle.h"
#include "platform/des/Xtl.h"

namespace movietest {

inline std::string MakeMovie(IVXStyle* style, Host& host) {
  std::string xtl;
  EXPECT_EQ(style->UpdateStyleData(host.AppInfo()), S_OK);
  EXPECT_EQ(style->ConstructVexal(host.AppInfo(), nullptr), S_OK);
  ComPtr<IAMTimeline> timeline;
  LONG preview = 0;
  EXPECT_EQ(style->ProcessVexalTimeLine(host.AppInfo(), timeline.ReleaseAndGetAddressOf(), &preview), S_OK);
  if (timeline) {
    EXPECT_EQ(WriteXtl(timeline.Get(), xtl), S_OK);
  }
  return xtl;
}

}  // namespace movietest
