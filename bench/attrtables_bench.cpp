// The UI driver's attribute tables: setting and reading attributes of
// mapped elements of a shown dialog through the element core, as scripts
// do every frame (texts, check marks, list selections, sizes), and the
// lookup of names the tables do not hold, which walks every row.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "iup/iup.h"
#include "iup/iupdriver.h"
#include "iup/qd.h"

namespace {

struct Scene {
    Ihandle* dialog;
    Ihandle* text;
    Ihandle* toggle;
    Ihandle* list;
    Ihandle* label;
    Ihandle* button;

    Scene()
    {
        qdCreateRegistries();
        IupOpen();
        text = IupText(nullptr);
        toggle = IupToggle("t", nullptr);
        list = IupList(nullptr);
        IupSetAttributes(list, "1=one, 2=two, 3=three, 4=four");
        label = IupLabel("caption");
        button = IupButton("b", nullptr);
        dialog = IupDialog(IupVbox(text, toggle, list, label, button, nullptr));
        IupSetAttribute(dialog, "RASTERSIZE", "400x300");
        IupShow(dialog);
    }
    ~Scene()
    {
        IupDestroy(dialog);
        IupClose();
        qdFreeRegistries();
    }
};

struct Set {
    Ihandle* Scene::*element;
    const char* name;
    const char* value;
};

const Set kSets[] = {
    {&Scene::text, "VALUE", "typed text"},  {&Scene::toggle, "VALUE", "ON"},   {&Scene::list, "VALUE", "3"},
    {&Scene::label, "TITLE", "new caption"}, {&Scene::button, "ACTIVE", "NO"}, {&Scene::button, "ACTIVE", "YES"},
    {&Scene::label, "FGCOLOR", "255 128 0"}, {&Scene::toggle, "VALUE", "OFF"}, {&Scene::text, "CARET", "3"},
    {&Scene::button, "TABSTOP", "YES"},
};

void BM_SetAttribute(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        for (const Set& s : kSets)
            IupStoreAttribute(scene.*s.element, s.name, s.value);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kSets)));
}
BENCHMARK(BM_SetAttribute)->MeasureProcessCPUTime();

void BM_GetAttribute(benchmark::State& state)
{
    Scene scene;
    for (const Set& s : kSets)
        IupStoreAttribute(scene.*s.element, s.name, s.value);
    const std::pair<Ihandle* Scene::*, const char*> gets[] = {
        {&Scene::text, "VALUE"},     {&Scene::toggle, "VALUE"},   {&Scene::list, "VALUE"},
        {&Scene::label, "RASTERSIZE"}, {&Scene::button, "ACTIVE"}, {&Scene::button, "VISIBLE"},
        {&Scene::text, "caret"},     {&Scene::label, "X"},        {&Scene::list, "POSY"},
        {&Scene::button, "EXPAND"},
    };
    size_t length = 0;
    for (auto _ : state)
        for (const auto& g : gets)
            if (const char* v = IupGetAttribute(scene.*g.first, g.second))
                length += v[0] != 0;
    benchmark::DoNotOptimize(length);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(gets)));
}
BENCHMARK(BM_GetAttribute)->MeasureProcessCPUTime();

// Names outside both tables (callbacks, class attributes) walk every row of
// each before the core reads the element's own table.
void BM_UnknownNames(benchmark::State& state)
{
    Scene scene;
    const char* const names[] = {"ACTION", "K_ANY", "BUTTON_CB", "SHRINK", "MARGINX"};
    for (const char* name : names)
        IupSetAttribute(scene.button, name, "x");
    size_t found = 0;
    for (auto _ : state)
        for (const char* name : names) {
            found += IupGetAttribute(scene.button, name) != nullptr;
            qdSetAttribute(scene.button, name, "x");
        }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(names)));
}
BENCHMARK(BM_UnknownNames)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
