// The default layout face and the frame's font.
#include <gtest/gtest.h>
#include <wx/font.h>
#include <wx/fontenum.h>

#include "gui/shell/layouttextutils.h"
#include "gui/mainwindow/mainwindow.h"

TEST(DefaultFontFace, FoundOnceFromTheCandidateList) {
    const wxString face = GetDefaultFontFaceName();
    // The first installed of the candidates, asked of the font list (GTK
    // names any face it is asked for, installed or not).
    EXPECT_TRUE(face.empty() || face == "Arial" || face == "Liberation Sans" || face == "DejaVu Sans") << face;
    EXPECT_TRUE(face.empty() || wxFontEnumerator::IsValidFacename(face)) << face;
    EXPECT_EQ(GetDefaultFontFaceName(), face);

    const wxFont font = ChooseUiFont();
    ASSERT_TRUE(font.IsOk());
    // An installed face is taken; one the toolkit merely names is not.
    if (!face.empty() && wxFontEnumerator::IsValidFacename(face)) {
        EXPECT_TRUE(font.GetFaceName().IsSameAs(face, false));
    }
}
