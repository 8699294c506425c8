#include "ui_text/about_window.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace ui_text {
namespace {

TextSource Table(Language language)
{
    return [language](std::int32_t number) { return LoadText(number, language); };
}

QString LabelText(const QWidget& window, const char* name)
{
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : QStringLiteral("<missing>");
}

TEST(AboutWindowTest, LoadHandlerSetsCaptionVersionAndTitle)
{
    AboutWindow neutral(Table(Language::Neutral), QIcon());
    EXPECT_EQ(neutral.objectName(), "frmAbout");
    EXPECT_FALSE(neutral.isVisible());
    EXPECT_EQ(neutral.windowTitle(), "About this application Brevantix");
    EXPECT_EQ(LabelText(neutral, "lblTitle"), "Brevantix");
    EXPECT_EQ(LabelText(neutral, "lblVersion"), "Release 0.0.3");
    EXPECT_EQ(LabelText(neutral, "lblLangue"), "Langue");

    AboutWindow french(Table(Language::French), QIcon());
    EXPECT_EQ(french.windowTitle(), "A propos de mon application Brevantix");
    EXPECT_EQ(LabelText(french, "lblVersion"), "Version 0.0.3");
    EXPECT_EQ(LabelText(french, "Warranty"), LabelText(neutral, "Warranty"));
}

TEST(AboutWindowTest, FixedSizeToolWindowThatGoesAwayWhenClosed)
{
    AboutWindow about(Table(Language::Neutral), QIcon());
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_TRUE(about.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(about.windowModality(), Qt::NonModal);
    EXPECT_EQ(about.windowType(), Qt::Tool);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    const auto* warranty = about.findChild<QLabel*>("Warranty");
    ASSERT_NE(warranty, nullptr);
    EXPECT_TRUE(QFontInfo(warranty->font()).fixedPitch());
    EXPECT_TRUE(warranty->wordWrap());
}

TEST(AboutWindowTest, EscapeClosesItAndOtherKeysDoNot)
{
    QPointer<AboutWindow> about = new AboutWindow(Table(Language::Neutral), QIcon());
    about->show();
    const auto press = [&about](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(about.data(), &event);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Space, Qt::NoModifier},
          std::pair{Qt::Key_Escape, Qt::ShiftModifier}}) {
        SCOPED_TRACE(key);
        press(key, modifiers);
        ASSERT_FALSE(about.isNull());
        EXPECT_TRUE(about->isVisible());
    }
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(about.isNull()); // closed, and destroyed as by its close box
}

TEST(AboutWindowTest, WarrantyParagraph)
{
    const QString text = WarrantyText();
    EXPECT_FALSE(text.endsWith('.'));
    EXPECT_TRUE(text.contains("\"License.txt\""));
    EXPECT_TRUE(text.contains("without warranty of any kind"));
    EXPECT_FALSE(text.contains('\n'));
}

TEST(AboutWindowTest, VersionLineWithoutLeadingZeros)
{
    EXPECT_EQ(VersionLine("Release", {0, 0, 3}), "Release 0.0.3");
    EXPECT_EQ(VersionLine("Version", {1, 10, 203}), "Version 1.10.203");
}

} // namespace
} // namespace ui_text
