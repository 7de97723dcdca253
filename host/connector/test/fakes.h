// Fakes of the host services for the connector's tests: a client with named modules and
// libraries, and a schematic server whose objects record what was set on them.
#pragma once

#include <host/sdk/client.h>
#include <host/sdk/schematic.h>
#include <host/sdk/server_module.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumenta_test {

namespace sdk = host::sdk;

// Gives the connector a host that lives in memory: a client that answers from maps the test fills,
// and schematic objects that remember what was set on them. A lookup that finds nothing yields
// null, false or an empty string, so a test sets up only what it needs. The schematic server makes
// objects by kind; the drawing primitives among them write into a record, which recorded() reads
// back through the plain interface pointer. Components, parameters and implementations keep their
// further values in fields of their own.
class fake_module : public sdk::IServerModule {
public:
    explicit fake_module(std::string name) : name_(std::move(name)) {}
    std::string ModuleName() const override { return name_; }
    // Answers only from the interfaces map, by exact identifier. The schematic server below
    // inherits this and adds no entry for itself, so a test that needs one must put it in the map.
    std::shared_ptr<sdk::IInterface> QueryInterface(std::string_view iid) override {
        auto it = interfaces.find(std::string(iid));
        return it == interfaces.end() ? nullptr : it->second;
    }
    bool SupportsService(std::string_view service) const override {
        // Being in the map is what counts, not the value: an entry set to false is still a
        // supported service.
        return services.count(std::string(service)) != 0;
    }
    std::shared_ptr<sdk::ICommandLauncher> CommandLauncher() override { return nullptr; }

    std::map<std::string, std::shared_ptr<sdk::IInterface>> interfaces;
    std::map<std::string, bool> services;

private:
    std::string name_;
};

class fake_client : public sdk::IClient {
public:
    // Sees only the modules already there; one listed in startable is not found until StartServer
    // has run.
    std::shared_ptr<sdk::IServerModule> GetServerModuleByName(std::string_view name) override {
        auto it = modules.find(std::string(name));
        return it == modules.end() ? nullptr : it->second;
    }
    bool StartServer(std::string_view name) override {
        // Counted before the lookup, so failed attempts are included.
        ++starts;
        auto it = startable.find(std::string(name));
        if (it == startable.end()) {
            return false;
        }
        // From here on GetServerModuleByName finds the module. The entry in startable stays, so
        // starting the same name again also succeeds and sets the same pointer.
        modules[it->first] = it->second;
        return true;
    }
    std::string GetDocumentKindFromDocumentPath(std::string_view path) override {
        // An empty std::function would throw when called, so a test that sets no kind_of gets
        // "UNKNOWN" for every path.
        return kind_of ? kind_of(std::string(path)) : "UNKNOWN";
    }
    std::string SpecialFolder_ExportPreferences() override { return export_folder; }
    std::string GetPrevSettings_SpecialKey_SoftwareAltiumAppDXP(int version) override {
        auto it = previous_versions.find(version);
        return it == previous_versions.end() ? std::string() : it->second;
    }
    std::string SpecialFolder_Registry() override { return registry_root; }
    std::string PluginFolder(std::string_view) override { return plugin_folder; }
    void* LoadHostLibrary(std::string_view name) override {
        // Attempts are counted per name, including those for libraries that do not exist.
        ++library_loads[std::string(name)];
        auto it = libraries.find(std::string(name));
        // The handle is the address of the library's own entry map, which FindHostEntry casts
        // back. std::map does not move its nodes, so the handle stays valid while other libraries
        // are added, until this one is removed.
        return it == libraries.end() ? nullptr : &it->second;
    }
    void* FindHostEntry(void* library, std::string_view entry) override {
        // The handle must be a non-null result of LoadHostLibrary, since the cast cannot check
        // what the pointer refers to.
        auto* entries = static_cast<std::map<std::string, void*>*>(library);
        auto it = entries->find(std::string(entry));
        return it == entries->end() ? nullptr : it->second;
    }
    void BeginCursor(int) override {}
    void EndCursor() override {}
    // This service and those below are null by default; a derived fake overrides the ones its
    // tests need, as fake_host_client does for the message boxes and the workspace.
    std::shared_ptr<sdk::IProcessLauncher> ProcessLauncher() override { return nullptr; }
    std::shared_ptr<sdk::IWorkspace> Workspace() override { return nullptr; }
    std::shared_ptr<sdk::IStatusBar> StatusBar() override { return nullptr; }
    std::shared_ptr<sdk::IMessageBoxes> MessageBoxes() override { return nullptr; }
    std::shared_ptr<sdk::IOptionsManager> OptionsManager() override { return nullptr; }
    std::shared_ptr<sdk::IOutputJob> OutputJob() override { return nullptr; }

    std::map<std::string, std::shared_ptr<sdk::IServerModule>> modules;
    std::map<std::string, std::shared_ptr<sdk::IServerModule>> startable;
    // Library name -> its entries (name -> address).
    std::map<std::string, std::map<std::string, void*>> libraries;
    std::map<std::string, int> library_loads;
    std::function<std::string(std::string const&)> kind_of;
    std::string export_folder;
    std::map<int, std::string> previous_versions; // version index -> registry key
    std::string registry_root;
    std::string plugin_folder;
    int starts = 0;
};

// What a primitive set on its object.
struct record {
    sdk::TObjectId kind{};
    // The optional values tell a property that was left alone from one that was set to zero or
    // false, which a plain field could not.
    std::optional<sdk::TLocation> location;
    std::optional<sdk::TColor> color;
    std::optional<sdk::TColor> area_color;
    std::optional<sdk::TSize> line_width;
    std::optional<int> owner_part;
    std::optional<bool> solid;
    std::optional<bool> transparent;
    std::optional<sdk::TLocation> corner;
    std::vector<sdk::TLocation> vertices;
    std::optional<std::int32_t> radius;
    std::optional<std::int32_t> secondary_radius;
    std::optional<std::int32_t> corner_x;
    std::optional<std::int32_t> corner_y;
    std::optional<double> start_angle;
    std::optional<double> end_angle;
};

// Common part of the graphical fakes, where Base is the host interface being stood in for. The
// getters fall back to a default for an unset value, so GetState_Color() gives 0 both when nothing
// was set and when 0 was set; only r tells the two apart.
template <class Base> class fake_graphic : public Base {
public:
    explicit fake_graphic(sdk::TObjectId kind) { r.kind = kind; }
    sdk::TObjectId ObjectId() const override { return r.kind; }
    sdk::TLocation GetState_Location() const override {
        return r.location.value_or(sdk::TLocation{});
    }
    void SetState_Location(sdk::TLocation l) override { r.location = l; }
    sdk::TColor GetState_Color() const override { return r.color.value_or(0); }
    void SetState_Color(sdk::TColor c) override { r.color = c; }
    sdk::TColor GetState_AreaColor() const override { return r.area_color.value_or(0); }
    void SetState_AreaColor(sdk::TColor c) override { r.area_color = c; }
    void SetState_OwnerPartId(int p) override { r.owner_part = p; }
    record r;
};

template <class Base> class fake_lined : public fake_graphic<Base> {
public:
    using fake_graphic<Base>::fake_graphic;
    sdk::TSize GetState_LineWidth() const override {
        // The base class depends on the template parameter, so its members are not found by their
        // bare name; this-> puts off the lookup until the template is instantiated.
        return this->r.line_width.value_or(sdk::TSize::eZeroSize);
    }
    void SetState_LineWidth(sdk::TSize w) override { this->r.line_width = w; }
};

template <class Base> class fake_polygon : public fake_lined<Base> {
public:
    using fake_lined<Base>::fake_lined;
    void InsertVertex(int index) override {
        // Indexes start at 1 and the new vertex goes before the one named. With two vertices, 1
        // puts it in front and 3 appends it. The index must be from 1 to the count plus one, or
        // the iterator falls outside the vector.
        this->r.vertices.insert(this->r.vertices.begin() + (index - 1), sdk::TLocation{});
    }
    void SetState_Vertex(int index, sdk::TLocation l) override {
        // The vertex must have been inserted first: at() throws std::out_of_range for one that is
        // missing. Index 0 throws as well, because -1 becomes a huge unsigned number.
        this->r.vertices.at(static_cast<std::size_t>(index - 1)) = l;
    }
    int GetState_VerticesCount() const override {
        return static_cast<int>(this->r.vertices.size());
    }
    void SetState_IsSolid(bool s) override { this->r.solid = s; }
    void SetState_Transparent(bool t) override { this->r.transparent = t; }
};

template <class Base> class fake_rectangle : public fake_lined<Base> {
public:
    using fake_lined<Base>::fake_lined;
    // Kept apart from the location and just as given; the two points are not sorted or normalised.
    void SetState_Corner(sdk::TLocation c) override { this->r.corner = c; }
    void SetState_IsSolid(bool s) override { this->r.solid = s; }
};

// Not a template itself, so its base is a fixed type and r can be named without this->.
class fake_round_rectangle : public fake_rectangle<sdk::ISch_RoundRectangle> {
public:
    using fake_rectangle::fake_rectangle;
    void SetState_CornerXRadius(std::int32_t v) override { r.corner_x = v; }
    void SetState_CornerYRadius(std::int32_t v) override { r.corner_y = v; }
};

class fake_ellipse : public fake_lined<sdk::ISch_Ellipse> {
public:
    using fake_lined::fake_lined;
    void SetState_Radius(std::int32_t v) override { r.radius = v; }
    void SetState_SecondaryRadius(std::int32_t v) override { r.secondary_radius = v; }
    void SetState_IsSolid(bool s) override { r.solid = s; }
};

// Radius and angles are kept as passed, with no wrapping: an end angle of 450 reads back as 450.
template <class Base> class fake_arc : public fake_lined<Base> {
public:
    using fake_lined<Base>::fake_lined;
    std::int32_t GetState_Radius() const override { return this->r.radius.value_or(0); }
    void SetState_Radius(std::int32_t v) override { this->r.radius = v; }
    double GetState_StartAngle() const override { return this->r.start_angle.value_or(0); }
    void SetState_StartAngle(double v) override { this->r.start_angle = v; }
    double GetState_EndAngle() const override { return this->r.end_angle.value_or(0); }
    void SetState_EndAngle(double v) override { this->r.end_angle = v; }
};

class fake_elliptical_arc : public fake_arc<sdk::ISch_EllipticalArc> {
public:
    using fake_arc::fake_arc;
    // Has no getter here, so a test reads the value from the record.
    void SetState_SecondaryRadius(std::int32_t v) override { r.secondary_radius = v; }
};

class fake_component : public fake_graphic<sdk::ISch_Component> {
public:
    // The kind is just the value-initialised TObjectId. The factory below has no case for
    // components, so a test makes this object itself.
    fake_component() : fake_graphic(sdk::TObjectId{}) {}
    std::string GetState_LibReference() const override { return lib_reference; }
    void SetState_LibReference(std::string_view v) override { lib_reference = v; }
    std::string lib_reference;
    void AddSchObject(std::shared_ptr<sdk::ISch_GraphicalObject> const& o) override {
        // Shares ownership and keeps the order of adding; the same object added twice is listed
        // twice.
        added.push_back(o);
    }
    std::vector<std::shared_ptr<sdk::ISch_GraphicalObject>> added;
};

class fake_parameter : public fake_graphic<sdk::ISch_Parameter> {
public:
    fake_parameter() : fake_graphic(sdk::TObjectId::eParameter) {}
    std::string GetState_Name() const override { return name; }
    void SetState_Name(std::string_view n) override { name = n; }
    std::string GetState_Text() const override { return text; }
    void SetState_Text(std::string_view t) override { text = t; }
    void SetState_ReadOnlyState(sdk::TParameter_ReadOnlyState s) override { read_only = s; }
    void SetState_ParamType(sdk::TParameterType t) override { type = t; }
    std::string name;
    std::string text;
    // Both stay empty until set, so a test can check that the caller chose a state and a type.
    std::optional<sdk::TParameter_ReadOnlyState> read_only;
    std::optional<sdk::TParameterType> type;
};

struct data_file_link {
    std::string entity;
    std::string location;
    std::string kind;
    // Memberwise equality lets a test compare a whole list of links in one step.
    bool operator==(data_file_link const&) const = default;
};

class fake_implementation : public fake_graphic<sdk::ISch_Implementation> {
public:
    fake_implementation() : fake_graphic(sdk::TObjectId::eImplementation) {}
    void SetState_ModelName(std::string_view n) override { model_name = n; }
    void SetState_Description(std::string_view d) override { description = d; }
    void SetState_ModelType(std::string_view t) override { model_type = t; }
    void SetState_MapAsString(std::string_view m) override { map = m; }
    void AddDataFileLink(std::string_view entity, std::string_view location,
                         std::string_view kind) override {
        // The views are copied into strings, as the caller's text may be gone by the time the test
        // looks.
        links.push_back({std::string(entity), std::string(location), std::string(kind)});
    }
    void SetState_IsCurrent(bool c) override { current = c; }
    void AddSchObject(std::shared_ptr<sdk::ISch_GraphicalObject> const& o) override {
        added.push_back(o);
    }
    // The parameters added, as name and text.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> parameters() const {
        std::vector<std::pair<std::string, std::string>> result;
        for (auto const& o : added) {
            // Added objects of other classes, and null pointers, fail the cast and are left out.
            // Name and text are read at the time of this call, so changes made after AddSchObject
            // show.
            if (auto p = std::dynamic_pointer_cast<fake_parameter>(o)) {
                result.emplace_back(p->name, p->text);
            }
        }
        return result;
    }
    std::string model_name;
    std::string description;
    std::string model_type;
    std::string map;
    std::vector<data_file_link> links;
    // Starts as false, so a call with false looks the same as no call.
    bool current = false;
    std::vector<std::shared_ptr<sdk::ISch_GraphicalObject>> added;
};

// Reads back what a fake object recorded.
inline record const& recorded(std::shared_ptr<sdk::ISch_GraphicalObject> const& o) {
    using namespace sdk;
    // Each template instance is a separate class and they share no base that holds the record, so
    // the concrete types are tried in turn. The reference points into the object itself; the
    // caller must keep that object alive while using it. A new primitive fake needs its own line
    // here.
    if (auto p = std::dynamic_pointer_cast<fake_polygon<ISch_Polyline>>(o))
        return p->r;
    if (auto p = std::dynamic_pointer_cast<fake_polygon<ISch_Polygon>>(o))
        return p->r;
    if (auto p = std::dynamic_pointer_cast<fake_polygon<ISch_Bezier>>(o))
        return p->r;
    if (auto p = std::dynamic_pointer_cast<fake_round_rectangle>(o))
        return p->r;
    if (auto p = std::dynamic_pointer_cast<fake_rectangle<ISch_Rectangle>>(o))
        return p->r;
    if (auto p = std::dynamic_pointer_cast<fake_ellipse>(o))
        return p->r;
    if (auto p = std::dynamic_pointer_cast<fake_elliptical_arc>(o))
        return p->r;
    if (auto p = std::dynamic_pointer_cast<fake_arc<ISch_Arc>>(o))
        return p->r;
    // Also reached by a null pointer and by components, parameters and implementations, whose
    // values are read from the fakes directly.
    throw std::logic_error("not a fake object");
}

// A schematic server module: makes the fake objects, or none for the kinds refused.
class fake_sch_server : public fake_module, public sdk::ISch_ServerInterface {
public:
    // Sets only the module's own name; the client finds the server once a test has entered it in
    // modules or startable.
    fake_sch_server() : fake_module("SCH") {}
    std::shared_ptr<sdk::ISch_GraphicalObject> SchObjectFactory(sdk::TObjectId kind,
                                                                sdk::TObjectCreationMode) override {
        using namespace sdk;
        // Tested before the kind is looked at, so a test can make the creation of any kind fail.
        // The key alone decides: an entry holding false refuses too.
        if (refused.count(static_cast<int>(kind))) {
            return nullptr;
        }
        // The shapes are told their kind because one template serves several of them; parameters
        // and implementations fix their own in the constructor.
        switch (kind) {
        case TObjectId::eBezier:
            return std::make_shared<fake_polygon<ISch_Bezier>>(kind);
        case TObjectId::ePolyline:
            return std::make_shared<fake_polygon<ISch_Polyline>>(kind);
        case TObjectId::ePolygon:
            return std::make_shared<fake_polygon<ISch_Polygon>>(kind);
        case TObjectId::eRectangle:
            return std::make_shared<fake_rectangle<ISch_Rectangle>>(kind);
        case TObjectId::eRoundRectangle:
            return std::make_shared<fake_round_rectangle>(kind);
        case TObjectId::eEllipse:
            return std::make_shared<fake_ellipse>(kind);
        case TObjectId::eEllipticalArc:
            return std::make_shared<fake_elliptical_arc>(kind);
        case TObjectId::eArc:
            return std::make_shared<fake_arc<ISch_Arc>>(kind);
        case TObjectId::eParameter:
            return std::make_shared<fake_parameter>();
        case TObjectId::eImplementation:
            return std::make_shared<fake_implementation>();
        default:
            // A kind without a fake ends in the same null result as a refused one.
            break;
        }
        return nullptr;
    }
    std::map<int, bool> refused;
};

} // namespace lumenta_test
