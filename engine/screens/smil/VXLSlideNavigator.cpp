/*
 * Walks a presentation's slide nodes, and isShown decides which slides count in the current mode;
 * next and previous wrap around, and first seeks forward from the head. currentView builds a fresh
 * view on every call, and attach, detach and the destructor free it, so a view pointer is stale
 * after any of these calls.
 */
#include "engine/screens/smil/VXLSlideNavigator.h"

#include "engine/screens/smil/VXLSlideView.h"
#include "engine/screens/smil/VXLSmilNode.h"
#include "engine/screens/smil/VXLSmilPresentation.h"

namespace {

const CVXLSmilNode* nodeOf(const CVXLList::Node* slide)
{
    return slide ? static_cast<const CVXLSmilNode*>(slide->object) : nullptr;
}

} // namespace

CVXLSlideNavigator::~CVXLSlideNavigator()
{
    release();
}

void CVXLSlideNavigator::attach(const CVXLSmilPresentation* presentation)
{
    // The view built from the old presentation is freed first.
    release();
    presentation_ = presentation;
    current_ = presentation ? presentation->slides().head() : nullptr;
}

void CVXLSlideNavigator::detach()
{
    release();
    presentation_ = nullptr;
    current_ = nullptr;
}

bool CVXLSlideNavigator::isShown(const CVXLList::Node* slide) const
{
    return slide && (allSlides_ || nodeOf(slide)->isVisual());
}

const CVXLSmilNode* CVXLSlideNavigator::current() const
{
    return nodeOf(current_);
}

void CVXLSlideNavigator::first()
{
    current_ = presentation_ ? presentation_->slides().head() : nullptr;
    while (current_ && !isShown(current_))
        current_ = current_->next;
}

void CVXLSlideNavigator::next()
{
    if (!presentation_)
        return;
    // From no slide the walk starts at the head.
    if (!current_)
        return first();
    // The loop stops on the first shown slide or back at the start. For example, in visual mode
    // over two text slides A and B, starting from A, B is skipped and the walk ends on A, which is
    // not shown either, so no slide becomes current.
    const CVXLList::Node* start = current_;
    const CVXLList::Node* at = current_;
    do {
        at = at->next ? at->next : presentation_->slides().head();
    } while (at != start && !isShown(at));
    current_ = isShown(at) ? at : nullptr;
}

void CVXLSlideNavigator::previous()
{
    if (!presentation_)
        return;
    // From no slide, the walk starts at the tail and goes backwards without wrapping.
    if (!current_) {
        current_ = presentation_->slides().tail();
        while (current_ && !isShown(current_))
            current_ = current_->previous;
        return;
    }
    const CVXLList::Node* start = current_;
    const CVXLList::Node* at = current_;
    do {
        at = at->previous ? at->previous : presentation_->slides().tail();
    } while (at != start && !isShown(at));
    current_ = isShown(at) ? at : nullptr;
}

std::uint32_t CVXLSlideNavigator::count() const
{
    if (!presentation_)
        return 0;
    if (allSlides_)
        return presentation_->slideCount();
    std::uint32_t visual = 0;
    for (const CVXLList::Node* at = presentation_->slides().head(); at; at = at->next) {
        if (nodeOf(at)->isVisual())
            ++visual;
    }
    return visual;
}

bool CVXLSlideNavigator::hasFurther() const
{
    if (!current_)
        return false;
    // There is no wrapping here: only slides after the current one count.
    if (allSlides_)
        return current_->next != nullptr;
    for (const CVXLList::Node* at = current_->next; at; at = at->next) {
        if (nodeOf(at)->isVisual())
            return true;
    }
    return false;
}

CVXLSlideView* CVXLSlideNavigator::currentView()
{
    release();
    view_ = new CVXLSlideView;
    if (!view_)
        return nullptr;
    // With no current slide the view stays empty; media pointers are appended as they are, and the
    // position is the slide's number among all slides or among visual slides, as the mode says.
    if (const CVXLSmilNode* slide = nodeOf(current_)) {
        for (const CVXLList::Node* at = slide->media.head(); at; at = at->next)
            view_->media.append(at->object);
        view_->duration = slide->dur;
        view_->position = allSlides_ ? slide->slideNumber : slide->visualNumber;
    }
    return view_;
}

void CVXLSlideNavigator::release()
{
    delete view_;
    view_ = nullptr;
}
