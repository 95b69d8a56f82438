// The list of dialogs, newest first, with the one iteration cursor of the
// whole program. Removing the node at the cursor moves the cursor on, so a
// walk that destroys the dialogs it visits continues correctly.
#include <new>

#include "iup/iup.h"

namespace {

struct DialogNode {
    Ihandle* dialog;
    DialogNode* next;
};

DialogNode* gHead = nullptr;
DialogNode* gCursor = nullptr;

}  // namespace

void iupDlgListInsert(Ihandle* dialog)
{
    DialogNode* node = new (std::nothrow) DialogNode{dialog, gHead};
    if (node)
        gHead = node;
}

void iupDlgListRemove(Ihandle* dialog)
{
    for (DialogNode** link = &gHead; *link; link = &(*link)->next) {
        DialogNode* node = *link;
        if (node->dialog != dialog)
            continue;
        if (gCursor == node)
            gCursor = node->next;
        *link = node->next;
        delete node;
        return;
    }
}

Ihandle* iupDlgListFirst()
{
    gCursor = gHead;
    return iupDlgListNext();
}

Ihandle* iupDlgListNext()
{
    if (!gCursor)
        return nullptr;
    Ihandle* dialog = gCursor->dialog;
    gCursor = gCursor->next;
    return dialog;
}

Ihandle* iupDlgListTake()
{
    DialogNode* node = gHead;
    if (!node)
        return nullptr;
    if (gCursor == node)
        gCursor = node->next;
    gHead = node->next;
    Ihandle* dialog = node->dialog;
    delete node;
    return dialog;
}
