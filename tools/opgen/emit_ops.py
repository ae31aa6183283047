"""Emits the operation classes: one header and one source per family."""

from model import PROMISABLE, camel
from writer import Signature, Writer, cxx_string, subst


class OpEmitter:
    def __init__(self, op):
        self.op = op
        self.c = op.cls
        self.base = "detail::%sGenericAdaptorBase" % op.cls

    # -- declarations

    def emit_decl(self, w):
        op = self.op
        c = self.c
        w("class %s;" % c)
        w()
        w("namespace detail {")
        w("/// What the adaptors of %s know without operands." % c)
        w("class %sGenericAdaptorBase {" % c)
        w("public:")
        if op.has_props():
            w("  /// The inherent attributes, in name order.")
            w("  struct Properties {")
            for a in op.sorted_attrs():
                w("    /// The %s attribute (null when absent)." % a.name)
                w("    %s %s;" % (a.constraint.storage, a.name))
            w("    /// Records are equal when they hold the same handles.")
            eq = " && ".join("%s == rhs.%s" % (a.name, a.name) for a in op.sorted_attrs())
            w("    bool operator==(const Properties &rhs) const { return %s; }" % eq)
            w("    /// The negation of ==.")
            w("    bool operator!=(const Properties &rhs) const { return !(*this == rhs); }")
            w("  };")
        else:
            w("  /// No inherent attributes.")
            w("  using Properties = ::ozrel::EmptyProperties;")
        w()
        w("  /// Built from an operation's parts.")
        w("  %sGenericAdaptorBase(::ozrel::DictionaryAttr attrs, const Properties &properties = {},"
          % c)
        w("                     ::ozrel::RegionRange regions = {});")
        w("  /// Built from an operation of the class.")
        w("  %sGenericAdaptorBase(%s op);" % (c, c))
        w("  /// (start, length) of operand group `index` among `odsOperandsSize` values.")
        w("  static std::pair<unsigned, unsigned> getVEKOperandIndexAndLength(unsigned index, unsigned odsOperandsSize);")
        w("  /// The discardable attributes.")
        w("  ::ozrel::DictionaryAttr getAttributes() { return odsAttrs; }")
        if op.has_props():
            w("  /// The properties record.")
            w("  const Properties &getProperties() { return properties; }")
        w("  /// The regions.")
        w("  ::ozrel::RegionRange getRegions() { return odsRegions; }")
        for a in op.attrs:
            self.emit_attr_getter_decls(w, a, "properties", adaptor=True)
        for member in op.adaptor_members:
            w("  /// Hand-written member.")
            w("  %s;" % member)
        w()
        w("protected:")
        w("  ::ozrel::DictionaryAttr odsAttrs;")
        w("  std::optional<::ozrel::OperationName> odsOpName;")
        if op.has_props():
            w("  Properties properties;")
        w("  ::ozrel::RegionRange odsRegions;")
        w("};")
        w("} // namespace detail")
        w()
        # Generic adaptor.
        w("/// Named access to the operands of %s given as a range of RangeT." % c)
        w("template <typename RangeT>")
        w("class %sGenericAdaptor : public %s {" % (c, self.base))
        w("  using ValueT = std::decay_t<decltype(*std::declval<RangeT>().begin())>;")
        w()
        w("public:")
        w("  /// Built from operands and an operation's parts.")
        w("  %sGenericAdaptor(RangeT values, ::ozrel::DictionaryAttr attrs, const Properties &properties = {},"
          % c)
        w("                 ::ozrel::RegionRange regions = {})")
        w("      : %s(attrs, properties, regions), odsOperands(values) {}" % self.base)
        w("  /// Built from operands and an operation of the class.")
        w("  template <typename LateOp = %s, typename = std::enable_if_t<std::is_same_v<LateOp, %s>>>" % (c, c))
        w("  %sGenericAdaptor(RangeT values, LateOp op) : %s(op), odsOperands(values) {}" % (c, self.base))
        w("  /// (start, length) of operand group `index`.")
        w("  std::pair<unsigned, unsigned> getVEKOperandIndexAndLength(unsigned index) {")
        w("    return %s::getVEKOperandIndexAndLength(index, unsigned(odsOperands.size()));" % self.base)
        w("  }")
        w("  /// Operand group `index`.")
        w("  RangeT getVEKOperands(unsigned index) {")
        w("    auto [start, length] = getVEKOperandIndexAndLength(index);")
        w("    return odsOperands.slice(start, length);")
        w("  }")
        w("  /// All operands.")
        w("  RangeT getOperands() { return odsOperands; }")
        for i, v in enumerate(op.operands):
            w("  /// The %s operand%s." % (v.name, " group" if v.variadic else ""))
            if v.variadic:
                w("  RangeT get%s() { return getVEKOperands(%d); }" % (camel(v.name), i))
            else:
                w("  ValueT get%s() { return *getVEKOperands(%d).begin(); }" % (camel(v.name), i))
        w()
        w("private:")
        w("  RangeT odsOperands;")
        w("};")
        w()
        w("/// Named access to the operand values of %s." % c)
        w("class %sAdaptor : public %sGenericAdaptor<::ozrel::ValueRange> {" % (c, c))
        w("public:")
        w("  using %sGenericAdaptor::%sGenericAdaptor;" % (c, c))
        w("  /// Built from an operation of the class.")
        w("  %sAdaptor(%s op);" % (c, c))
        w("  /// Checks the presence and the constraints of the inherent attributes.")
        w("  ::brenvo::LogicalResult verify(::ozrel::Location loc);")
        w("};")
        w()
        # The class.
        if op.doc:
            w("/// %s" % op.doc)
        w("// Declared at %s." % op.source)
        traits = op.trait_list()
        w("class %s : public ::ozrel::Op<%s," % (c, c))
        for i, t in enumerate(traits):
            w("    %s%s" % (t, ">" if i == len(traits) - 1 else ","))
        w("{")
        w("public:")
        w("  using Op::Op;")
        w("  /// The adaptor over operand values.")
        w("  using Adaptor = %sAdaptor;" % c)
        w("  /// The adaptor over any operand range.")
        w("  template <typename RangeT>")
        w("  using GenericAdaptor = %sGenericAdaptor<RangeT>;" % c)
        w("  /// The adaptor a fold receives: one constant (or null) per operand.")
        w("  using FoldAdaptor = GenericAdaptor<::brenvo::ArrayRef<::ozrel::Attribute>>;")
        w("  /// The properties record.")
        w("  using Properties = %s::Properties;" % self.base)
        w()
        w("  /// The operation's full name.")
        w("  static constexpr ::brenvo::StringRef getOperationName() { return %s; }"
          % cxx_string(op.mnemonic))
        w("  /// The inherent attribute names, sorted.")
        w("  static ::brenvo::ArrayRef<::brenvo::StringRef> getAttributeNames();")
        w()
        traits = op.trait_list()
        if not op.regions and not any(("IsTerminator" in t or "Symbol" in t or "HasParent" in t)
                                      for t in traits):
            w("  /// The traits (but those that read operand producers) and the generated checks")
            w("  /// depend on the operand and result types, the attributes and the properties alone.")
            w("  static constexpr bool kTraitsVerifyFromSignature = true;")
            w()
        w("  /// (start, length) of operand group `index`.")
        w("  std::pair<unsigned, unsigned> getVEKOperandIndexAndLength(unsigned index);")
        w("  /// Operand group `index`.")
        w("  ::ozrel::OperandRange getVEKOperands(unsigned index);")
        for i, v in enumerate(op.operands):
            n = camel(v.name)
            if v.variadic:
                w("  /// The %s operand group." % v.name)
                w("  ::ozrel::OperandRange get%s();" % n)
                w("  /// The %s operand group, mutable." % v.name)
                w("  ::ozrel::MutableOperandRange get%sMutable();" % n)
            else:
                w("  /// The %s operand." % v.name)
                w("  ::ozrel::Value get%s();" % n)
                w("  /// The %s operand's use." % v.name)
                w("  ::ozrel::OpOperand &get%sMutable();" % n)
        w("  /// (start, length) of result group `index`.")
        w("  std::pair<unsigned, unsigned> getVEKResultIndexAndLength(unsigned index);")
        w("  /// Result group `index`.")
        w("  ::ozrel::ResultRange getVEKResults(unsigned index);")
        for i, v in enumerate(op.results):
            if v.variadic:
                w("  /// The %s result group." % v.name)
                w("  ::ozrel::ResultRange get%s();" % camel(v.name))
            else:
                w("  /// The %s result." % v.name)
                w("  ::ozrel::Value get%s();" % camel(v.name))
        for i, r in enumerate(op.regions):
            w("  /// The %s region." % r.name)
            w("  ::ozrel::Region &get%s();" % camel(r.name))
        for a in op.attrs:
            self.emit_attr_getter_decls(w, a, "getProperties()", adaptor=False)
            self.emit_attr_setter_decls(w, a)
        w()
        w("  // Properties hooks, reached through the registration.")
        P = op.props_type()
        err = "::brenvo::function_ref<::ozrel::InFlightDiagnostic()> emitError"
        sigs = self.property_signatures()
        for name, doc in (
                ("setPropertiesFromAttr", ["Fills the record from a dictionary."]),
                ("getPropertiesAsAttr", ["The record as a dictionary, or null when nothing is set."]),
                ("computePropertiesHash", ["A hash of the record's handles."]),
                ("getInherentAttr", ["The inherent attribute `name` (present, maybe null), or nothing."]),
                ("setInherentAttr", ["Stores an inherent attribute (cleared for a value of the wrong kind)."]),
                ("populateInherentAttrs", ["Appends the set inherent attributes."]),
                ("verifyInherentAttrs", ["Checks the inherent attributes present in `attrs`."]),
                ("readProperties", ["Reads the record from bytecode into `state`."]),
                ("writeProperties", ["Writes the record to bytecode."]),
                ("populateDefaultProperties", ["Stores the defaults of unset defaulted attributes."]),
                ("setPropertiesFromParsedAttr", ["Fills the record from a parsed dictionary, which must name every",
                                                 "required attribute and nothing else."])):
            if name in sigs:
                for line in doc:
                    w("  /// %s" % line)
                w("  " + sigs[name].declaration())
        w()
        w("  // Builders; create() forwards to them.")
        for params in self.builders():
            w("  /// Builds into `state`.")
            w("  " + self.build_signature(params).declaration())
        for params in op.custom_builders:
            w("  /// Builds into `state` (hand-written).")
            w("  static void build(::ozrel::OpBuilder &builder, ::ozrel::OperationState &result, %s);" % params)
        w()
        w("  /// The generated invariant check.")
        w("  ::brenvo::LogicalResult verifyInvariantsImpl();")
        w("  /// The generated invariant check, then the class's own verify.")
        w("  ::brenvo::LogicalResult verifyInvariants();")
        for hook in op.vocab_hooks.values():
            if op.on(hook.name):
                w("  /// %s" % hook.doc)
                w("  %s;" % hook.decl_for(op))
        for member in op.members:
            w("  /// Hand-written member.")
            w("  %s;" % member)
        for display, _, _ in op.zero_points:
            w("  /// The %s zero point, when its operand is a constant." % display.lower())
            w("  ::brenvo::FailureOr<int64_t> get%sZeroPoint();" % display)
            w("  /// Checks a %s zero point against its element type." % display.lower())
            w("  ::brenvo::LogicalResult verify%sZeroPoint(int64_t zp);" % display)
        if op.has_syntax_members():
            w("  /// Reads the operation's textual form.")
            w("  static ::brenvo::ParseResult parse(::ozrel::OpAsmParser &parser, ::ozrel::OperationState &result);")
            w("  /// Writes the operation's textual form.")
            w("  void print(::ozrel::OpAsmPrinter &p);")
        if op.has_effects():
            w("  /// The operation reads and writes no memory: adds nothing.")
            w("  void getEffects(::brenvo::SmallVectorImpl<::ozrel::MemoryEffects::EffectInstance> &effects);")
        w("  /// The profiles the operation is listed under.")
        w("  static ::brenvo::SmallVector<::brenvo::ArrayRef<::ozrel::tosa::Profile>, 1> getProfiles();")
        w("  /// The extensions the operation is listed under.")
        w("  static ::brenvo::SmallVector<::brenvo::ArrayRef<::ozrel::tosa::Extension>, 1> getExtensions();")
        if op.result_names:
            w("  /// Suggests names for the results.")
            w("  void getAsmResultNames(::ozrel::OpAsmSetValueNameFn setNameFn);")
        w("};")
        w()

    def emit_attr_getter_decls(self, w, a, store, adaptor):
        k = a.constraint
        n = camel(a.name)
        if adaptor and a.default is not None and k.value:
            w("  /// The %s attribute handle; its default, made in the attributes' context, while unset." % a.name)
            w("  %s get%sAttr() {" % (k.storage, n))
            w("    if (%s.%s || !odsAttrs)" % (store, a.name))
            w("      return %s.%s;" % (store, a.name))
            w("    ::ozrel::OZRELContext *ctx = odsAttrs.getContext();")
            w("    return %s;" % subst(k.set, ctx="ctx", value=subst(k.constant, default=a.default)))
            w("  }")
        else:
            w("  /// The %s attribute handle (null when absent)." % a.name)
            w("  %s get%sAttr() { return %s.%s; }" % (k.storage, n, store, a.name))
        if k.value:
            w("  /// The value of %s%s." % (a.name, " (its default while unset)" if a.default else ""))
            w("  %s get%s();" % (k.value, n))
        elif not adaptor:
            pass

    def emit_attr_setter_decls(self, w, a):
        k = a.constraint
        n = camel(a.name)
        w("  /// Stores the %s attribute handle." % a.name)
        w("  void set%sAttr(%s attr) { getProperties().%s = attr; }" % (n, k.storage, a.name))
        if k.value:
            if a.default is not None and not a.stored:
                w("  /// Stores %s built from a plain value; no value makes it absent." % a.name)
                w("  void set%s(std::optional<%s> attrValue);" % (n, k.value))
            else:
                w("  /// Stores %s built from a plain value." % a.name)
                w("  void set%s(%s attrValue);" % (n, k.value))

    # -- builders: each is a list of (type, name, default) after the state

    def builders(self):
        op = self.op
        out = []

        def add(params):
            key = tuple(t for t, _, _ in params)
            # The collective form, its attributes defaulted, already takes
            # (TypeRange, ValueRange); a second overload would make that call
            # ambiguous.
            if key == ("::ozrel::TypeRange", "::ozrel::ValueRange"):
                return
            for existing in out:
                if tuple(t for t, _, _ in existing) == key:
                    return
            out.append(params)

        operand_type = {v.name: "::ozrel::ValueRange" if v.variadic else "::ozrel::Value"
                        for v in op.operands}
        attr_by_name = {a.name: a for a in op.attrs}
        # Operands and attributes in the order the entry lists them.
        operand_params = []
        handle_params = [(operand_type[n], n, "") if n in operand_type
                         else (attr_by_name[n].constraint.storage, n, "") for n in op.arg_order]
        value_params = [(operand_type[n], n, "") if n in operand_type
                        else (attr_by_name[n].constraint.value or attr_by_name[n].constraint.storage, n, "")
                        for n in op.arg_order]
        have_values = any(a.constraint.value for a in op.attrs)
        single_variadic = (len(op.operands) == 1 and op.operands[0].variadic and not op.attrs)
        if op.results:
            per_result = [("::ozrel::TypeRange" if r.variadic else "::ozrel::Type", r.name, "")
                          for r in op.results]
        else:
            per_result = []
        forms = [per_result]
        if not single_variadic:
            forms.append([("::ozrel::TypeRange", "resultTypes", "")])
        for res in forms:
            add(res + operand_params + handle_params)
            if have_values:
                add(res + operand_params + value_params)
        add([("::ozrel::TypeRange", "resultTypes", ""), ("::ozrel::ValueRange", "operands", ""),
             ("::brenvo::ArrayRef<::ozrel::NamedAttribute>", "attributes", " = {}")])
        add([("::ozrel::TypeRange", "resultTypes", ""), ("::ozrel::ValueRange", "operands", ""),
             ("const %s &" % op.props_type(), "properties", ""),
             ("::brenvo::ArrayRef<::ozrel::NamedAttribute>", "attributes", " = {}")])
        for extra in op.builders:
            if extra[:1] == ["result-type-from"] and len(extra) == 2:
                add([("::ozrel::ValueRange", "operands", ""),
                     ("::brenvo::ArrayRef<::ozrel::NamedAttribute>", "attributes", " = {}")])
                add([("::ozrel::ValueRange", "operands", ""),
                     ("const %s &" % op.props_type(), "properties", ""),
                     ("::brenvo::ArrayRef<::ozrel::NamedAttribute>", "attributes", "")])
            elif extra == ["infer"]:
                if op.on("inferReturnTypes") or op.has_active("InferTensorType"):
                    add([("::ozrel::ValueRange", "operands", ""),
                         ("::brenvo::ArrayRef<::ozrel::NamedAttribute>", "attributes", " = {}")])
                    add([("::ozrel::ValueRange", "operands", ""),
                         ("const %s &" % op.props_type(), "properties", ""),
                         ("::brenvo::ArrayRef<::ozrel::NamedAttribute>", "attributes", "")])
            elif extra == ["infer", "typed"]:
                # The operands and attributes as the typed builders take them,
                # without result types.
                if op.on("inferReturnTypes") or op.has_active("InferTensorType"):
                    add(operand_params + handle_params)
                    if have_values:
                        add(operand_params + value_params)
        return out

    # -- definitions

    def emit_def(self, w):
        op = self.op
        c = self.c
        P = op.props_type()
        w("//===- %s (%s), declared at %s" % (c, op.mnemonic, op.source))
        w()
        # Adaptor base.
        w("%s::%sGenericAdaptorBase(::ozrel::DictionaryAttr attrs, const Properties &properties," % (self.base, c))
        w("                                        ::ozrel::RegionRange regions)")
        init = "    : odsAttrs(attrs), "
        init += "properties(properties), " if op.has_props() else ""
        w(init + "odsRegions(regions) {")
        if not op.has_props():
            w("  (void)properties;")
        w("}")
        w()
        w("%s::%sGenericAdaptorBase(%s op)" % (self.base, c, c))
        init = "    : odsAttrs(op->getDiscardableAttrDictionary()), odsOpName(op->getName()), "
        init += "properties(op.getProperties()), " if op.has_props() else ""
        w(init + "odsRegions(op->getRegions()) {}")
        w()
        self.group_def(w, op.operands, "%s::getVEKOperandIndexAndLength(unsigned index, unsigned odsOperandsSize)" % self.base, "odsOperandsSize")
        w()
        for a in op.attrs:
            k = a.constraint
            if k.value:
                w("%s %s::get%s() {" % (k.value, self.base, camel(a.name)))
                self.emit_value_body(w, a, "properties.%s" % a.name)
                w("}")
                w()
        w("%sAdaptor::%sAdaptor(%s op) : %sGenericAdaptor(op->getOperands(), op) {}" % (c, c, c, c))
        w()
        w("::brenvo::LogicalResult %sAdaptor::verify(::ozrel::Location loc) {" % c)
        required = [a for a in op.sorted_attrs() if not a.optional]
        narrowing = [a for a in op.attrs if a.constraint.narrows]
        if not required and not narrowing:
            w("  (void)loc;")
        for a in required:
            w("  if (!properties.%s)" % a.name)
            w("    return ::ozrel::emitError(loc, %s);"
              % cxx_string("'%s' op requires attribute '%s'" % (op.mnemonic, a.name)))
        for a in narrowing:
            w("  if (::ozrel::Attribute attr = properties.%s; attr && !(%s))" % (a.name, self.pred(a.constraint.pred, "attr")))
            w("    return ::ozrel::emitError(loc, %s);"
              % cxx_string("'%s' op attribute '%s' failed to satisfy constraint: %s"
                           % (op.mnemonic, a.name, a.constraint.summary)))
        w("  return ::brenvo::success();")
        w("}")
        w()
        # Names.
        w("::brenvo::ArrayRef<::brenvo::StringRef> %s::getAttributeNames() {" % c)
        if op.attrs:
            names = ", ".join(cxx_string(a.name) for a in op.sorted_attrs())
            w("  static const ::brenvo::StringRef names[] = {%s};" % names)
            w("  return names;")
        else:
            w("  return {};")
        w("}")
        w()
        # Groups on the op.
        w("std::pair<unsigned, unsigned> %s::getVEKOperandIndexAndLength(unsigned index) {" % c)
        w("  return %s::getVEKOperandIndexAndLength(index, getOperation()->getNumOperands());" % self.base)
        w("}")
        w()
        w("::ozrel::OperandRange %s::getVEKOperands(unsigned index) {" % c)
        w("  auto [start, length] = getVEKOperandIndexAndLength(index);")
        w("  return getOperation()->getOperands().slice(start, length);")
        w("}")
        w()
        for i, v in enumerate(op.operands):
            n = camel(v.name)
            if v.variadic:
                w("::ozrel::OperandRange %s::get%s() { return getVEKOperands(%d); }" % (c, n, i))
                w()
                w("::ozrel::MutableOperandRange %s::get%sMutable() {" % (c, n))
                w("  auto [start, length] = getVEKOperandIndexAndLength(%d);" % i)
                w("  return ::ozrel::MutableOperandRange(getOperation(), start, length);")
                w("}")
            else:
                w("::ozrel::Value %s::get%s() { return *getVEKOperands(%d).begin(); }" % (c, n, i))
                w()
                w("::ozrel::OpOperand &%s::get%sMutable() {" % (c, n))
                w("  return getOperation()->getOpOperand(getVEKOperandIndexAndLength(%d).first);" % i)
                w("}")
            w()
        self.group_def(w, op.results, "%s::getVEKResultIndexAndLength(unsigned index)" % c, "getOperation()->getNumResults()")
        w()
        w("::ozrel::ResultRange %s::getVEKResults(unsigned index) {" % c)
        w("  auto [start, length] = getVEKResultIndexAndLength(index);")
        w("  return getOperation()->getResults().slice(start, length);")
        w("}")
        w()
        for i, v in enumerate(op.results):
            n = camel(v.name)
            if v.variadic:
                w("::ozrel::ResultRange %s::get%s() { return getVEKResults(%d); }" % (c, n, i))
            else:
                w("::ozrel::Value %s::get%s() { return *getVEKResults(%d).begin(); }" % (c, n, i))
            w()
        for i, r in enumerate(op.regions):
            w("::ozrel::Region &%s::get%s() { return getOperation()->getRegion(%d); }" % (c, camel(r.name), i))
            w()
        for a in op.attrs:
            k = a.constraint
            if k.value:
                w("%s %s::get%s() {" % (k.value, c, camel(a.name)))
                self.emit_value_body(w, a, "getProperties().%s" % a.name)
                w("}")
                w()
                if a.default is not None and not a.stored:
                    w("void %s::set%s(std::optional<%s> attrValue) {" % (c, camel(a.name), k.value))
                    w("  if (!attrValue) {")
                    w("    getProperties().%s = {};" % a.name)
                    w("    return;")
                    w("  }")
                    w("  ::ozrel::OZRELContext *ctx = getOperation()->getContext();")
                    w("  (void)ctx;")
                    w("  getProperties().%s = %s;" % (a.name, subst(k.set, ctx="ctx", value="*attrValue")))
                    w("}")
                else:
                    w("void %s::set%s(%s attrValue) {" % (c, camel(a.name), k.value))
                    w("  ::ozrel::OZRELContext *ctx = getOperation()->getContext();")
                    w("  (void)ctx;")
                    w("  getProperties().%s = %s;" % (a.name, subst(k.set, ctx="ctx", value="attrValue")))
                    w("}")
                w()
        self.emit_property_hooks(w)
        if op.infer == "broadcast":
            w("::brenvo::LogicalResult %s::inferReturnTypeComponents(::ozrel::OZRELContext *, std::optional<::ozrel::Location>, ::ozrel::ValueShapeRange operands, ::ozrel::DictionaryAttr, ::ozrel::PropertyRef, ::ozrel::RegionRange, ::brenvo::SmallVectorImpl<::ozrel::ShapedTypeComponents> &inferredReturnShapes) {" % c)
            w("  return ::ozrel::tosa::NAryInferReturnTypes(operands, inferredReturnShapes);")
            w("}")
            w()
        self.emit_builders(w)
        self.emit_verify(w)
        self.emit_syntax(w)
        if op.has_effects():
            w("void %s::getEffects(::brenvo::SmallVectorImpl<::ozrel::MemoryEffects::EffectInstance> &effects) {" % c)
            w("  (void)effects;")
            w("}")
            w()
        for kind, enum in (("Profiles", "Profile"), ("Extensions", "Extension")):
            w("::brenvo::SmallVector<::brenvo::ArrayRef<::ozrel::tosa::%s>, 1> %s::get%s() {" % (enum, c, kind))
            w("  return ::ozrel::tosa::getOp%s(getOperationName());" % kind)
            w("}")
            w()
        # A builder that fails to make the zero points leaves an operation
        # short of operands: it then has no zero points, rather than reading
        # past its operand list.
        guard = not any(v.variadic for v in op.operands)
        names = [v.name for v in op.operands]
        needed = max([names.index(operand) for _, operand, _ in op.zero_points] + [0]) + 1
        for display, operand, flag in op.zero_points:
            w("::brenvo::FailureOr<int64_t> %s::get%sZeroPoint() {" % (c, display))
            if guard:
                w("  if (getOperation()->getNumOperands() < %d)" % needed)
                w("    return ::brenvo::failure();")
            extend = "true" if flag is None else "!get%s()" % camel(flag)
            w("  return ::ozrel::tosa::getZeroPoint(get%s(), /*signExtend=*/%s);" % (camel(operand), extend))
            w("}")
            w()
            w("::brenvo::LogicalResult %s::verify%sZeroPoint(int64_t zp) {" % (c, display))
            if guard:
                w("  if (getOperation()->getNumOperands() < %d)" % needed)
                w("    return ::brenvo::failure();")
            w("  return ::ozrel::tosa::verifyZeroPoint(*this, get%s(), zp, %s);" % (camel(operand), cxx_string(display)))
            w("}")
            w()
        if op.result_names:
            w("void %s::getAsmResultNames(::ozrel::OpAsmSetValueNameFn setNameFn) {" % c)
            for i, name in enumerate(op.result_names):
                w("  setNameFn(getOperation()->getResult(%d), %s);" % (i, cxx_string(name)))
            w("}")
            w()

    def group_def(self, w, values, sig, size_expr):
        n_var = sum(1 for v in values if v.variadic)
        w("std::pair<unsigned, unsigned> %s {" % sig)
        if n_var == 0:
            if "odsOperandsSize" in sig:
                w("  (void)odsOperandsSize;")
            w("  return {index, 1};")
        else:
            flags = ", ".join("true" if v.variadic else "false" for v in values)
            w("  static constexpr bool isVariadic[] = {%s};" % flags)
            w("  int previousVariadic = 0;")
            w("  for (unsigned i = 0; i < index; ++i)")
            w("    if (isVariadic[i])")
            w("      ++previousVariadic;")
            w("  int variadicSize = (int(%s) - %d) / %d;" % (size_expr, len(values) - n_var, n_var))
            w("  int start = int(index) + (variadicSize - 1) * previousVariadic;")
            w("  return {unsigned(start), isVariadic[index] ? unsigned(variadicSize) : 1u};")
        w("}")

    def emit_value_body(self, w, a, field):
        k = a.constraint
        w("  %s attr = %s;" % (k.storage, field))
        if a.default is not None:
            w("  if (!attr)")
            w("    return %s;" % subst(k.constant, default=a.default))
        w("  return %s;" % subst(k.get, self="attr"))

    def pred(self, template, var):
        return subst(template, self=var)

    def kind_test(self, a, var):
        """C++ test that `var` (a non-null Attribute) has the field's kind."""
        return "(%s)" % subst(a.constraint.kind, self=var)

    @staticmethod
    def emit_dict_of_attr(w):
        """`dict`, the dictionary `attr` holds; a failure for anything else."""
        w("  auto dict = ::brenvo::dyn_cast_or_null<::ozrel::DictionaryAttr>(attr);")
        w("  if (!dict) {")
        w("    if (emitError)")
        w("      emitError() << \"expected DictionaryAttr to set properties\";")
        w("    return ::brenvo::failure();")
        w("  }")

    @staticmethod
    def emit_refused_value(w, a, indent):
        """The else branch that refuses a value of the wrong kind for `a`."""
        w(indent + "} else {")
        w(indent + "  if (emitError)")
        w(indent + "    emitError() << %s << value;"
          % cxx_string("Invalid attribute `%s` in property conversion: " % a.name))
        w(indent + "  return ::brenvo::failure();")

    def emit_property_hooks(self, w):
        op = self.op
        c = self.c
        P = op.props_type()
        err = "::brenvo::function_ref<::ozrel::InFlightDiagnostic()> emitError"
        attrs = op.sorted_attrs()
        # setPropertiesFromAttr
        sigs = self.property_signatures()
        w(sigs["setPropertiesFromAttr"].definition())
        self.emit_dict_of_attr(w)
        if not attrs:
            w("  (void)prop;")
        # One pass over the entries: a dictionary keeps them in name order,
        # the order the fields are declared in here, and each name once.
        if attrs:
            w("  for (const ::ozrel::NamedAttribute &entry : dict.getValue()) {")
            w("    ::brenvo::StringRef key = entry.getNameStr();")
            w("    ::ozrel::Attribute value = entry.getValue();")
        for a in attrs:
            w("    if (key == %s) {" % cxx_string(a.name))
            if a.constraint.is_any():
                w("      prop.%s = value;" % a.name)
            else:
                w("      if (%s) {" % self.kind_test(a, "value"))
                w("        prop.%s = ::brenvo::cast<%s>(value);" % (a.name, a.constraint.storage))
                self.emit_refused_value(w, a, "      ")
                w("      }")
            w("      continue;")
            w("    }")
        if attrs:
            w("  }")
        w("  return ::brenvo::success();")
        w("}")
        w()
        # getPropertiesAsAttr
        w(sigs["getPropertiesAsAttr"].definition())
        if not attrs:
            w("  (void)ctx;")
            w("  (void)prop;")
            w("  return ::ozrel::Attribute();")
        else:
            # The registered operation holds the names interned and in name
            # order, so the entries need no lookup of their text and no sort.
            w("  ::brenvo::SmallVector<::ozrel::NamedAttribute, %d> entries;" % len(attrs))
            w("  std::optional<::ozrel::RegisteredOperationName> info =")
            w("      ::ozrel::RegisteredOperationName::lookup(::ozrel::TypeID::get<%s>(), ctx);" % c)
            w("  auto nameOf = [&](unsigned index, ::brenvo::StringRef text) {")
            w("    return info ? info->getAttributeNames()[index] : ::ozrel::StringAttr::get(ctx, text);")
            w("  };")
            for i, a in enumerate(attrs):
                w("  if (prop.%s)" % a.name)
                w("    entries.push_back(::ozrel::NamedAttribute(nameOf(%d, %s), prop.%s));"
                  % (i, cxx_string(a.name), a.name))
            w("  if (entries.empty())")
            w("    return ::ozrel::Attribute();")
            w("  return ::ozrel::DictionaryAttr::getWithSorted(ctx, entries);")
        w("}")
        w()
        # hash
        w(sigs["computePropertiesHash"].definition())
        if not attrs:
            w("  (void)prop;")
            w("  return ::brenvo::hash_code(::brenvo::xxh3_64bits(::brenvo::ArrayRef<uint8_t>()));")
        else:
            words = ", ".join("reinterpret_cast<uint64_t>(prop.%s.getAsOpaquePointer())" % a.name for a in attrs)
            w("  const uint64_t words[] = {%s};" % words)
            w("  return ::brenvo::hash_code(::brenvo::xxh3_64bits(::brenvo::ArrayRef<uint8_t>(")
            w("      reinterpret_cast<const uint8_t *>(words), sizeof(words))));")
        w("}")
        w()
        # getInherentAttr
        w(sigs["getInherentAttr"].definition())
        w("  (void)ctx;")
        if not attrs:
            w("  (void)prop;")
            w("  (void)name;")
        for a in attrs:
            w("  if (name == %s)" % cxx_string(a.name))
            w("    return ::ozrel::Attribute(prop.%s);" % a.name)
        w("  return std::nullopt;")
        w("}")
        w()
        # setInherentAttr
        w(sigs["setInherentAttr"].definition())
        if not attrs:
            w("  (void)prop;")
            w("  (void)name;")
            w("  (void)value;")
        for a in attrs:
            w("  if (name == %s) {" % cxx_string(a.name))
            if a.constraint.is_any():
                w("    prop.%s = value;" % a.name)
            else:
                w("    prop.%s = value && %s ? ::brenvo::cast<%s>(value) : %s();" % (
                    a.name, self.kind_test(a, "value"), a.constraint.storage, a.constraint.storage))
            w("    return;")
            w("  }")
        w("}")
        w()
        # populateInherentAttrs
        w(sigs["populateInherentAttrs"].definition())
        if not attrs:
            w("  (void)ctx;")
            w("  (void)prop;")
            w("  (void)attrs;")
        for a in attrs:
            w("  if (prop.%s)" % a.name)
            w("    attrs.append(::ozrel::StringAttr::get(ctx, %s), ::ozrel::Attribute(prop.%s));" % (cxx_string(a.name), a.name))
        w("}")
        w()
        # verifyInherentAttrs
        w(sigs["verifyInherentAttrs"].definition())
        if not attrs:
            w("  (void)opName;")
            w("  (void)attrs;")
            w("  (void)emitError;")
        else:
            w("  ::brenvo::ArrayRef<::ozrel::StringAttr> names = opName.getAttributeNames();")
            w("  (void)names;")
            w("  (void)emitError;")
            for i, a in enumerate(attrs):
                if a.constraint.checker is None:
                    continue
                w("  if (::ozrel::Attribute attr = attrs.get(names[%d]))" % i)
                w("    if (::brenvo::failed(%s(attr, %s, emitError)))" % (a.constraint.checker, cxx_string(a.name)))
                w("      return ::brenvo::failure();")
        w("  return ::brenvo::success();")
        w("}")
        w()
        if op.has_props():
            w(sigs["readProperties"].definition())
            w("  Properties &prop = state.getOrAddProperties<Properties>();")
            for a in attrs:
                fn = "readOptionalAttribute" if a.optional else "readAttribute"
                w("  {")
                w("    ::ozrel::Attribute value;")
                w("    if (::brenvo::failed(reader.%s(value)))" % fn)
                w("      return ::brenvo::failure();")
                if a.constraint.is_any():
                    w("    prop.%s = value;" % a.name)
                else:
                    cond = "value && !%s" % self.kind_test(a, "value")
                    w("    if (%s)" % cond)
                    w("      return reader.emitError() << %s << value;" % cxx_string(
                        "expected %s, but got: " % a.constraint.storage.lstrip(":")))
                    w("    prop.%s = value ? ::brenvo::cast<%s>(value) : %s();" % (
                        a.name, a.constraint.storage, a.constraint.storage))
                w("  }")
            w("  return ::brenvo::success();")
            w("}")
            w()
            w(sigs["writeProperties"].definition())
            w("  Properties &prop = getProperties();")
            for a in attrs:
                fn = "writeOptionalAttribute" if a.optional else "writeAttribute"
                w("  writer.%s(prop.%s);" % (fn, a.name))
            w("}")
            w()
        if any(a.stored for a in op.attrs):
            w(sigs["populateDefaultProperties"].definition())
            w("  ::ozrel::OZRELContext *ctx = opName.getContext();")
            w("  (void)ctx;")
            for a in attrs:
                if a.stored:
                    k = a.constraint
                    w("  if (!prop.%s)" % a.name)
                    w("    prop.%s = %s;" % (a.name, subst(k.set, ctx="ctx", value=subst(k.constant, default=a.default))))
            w("}")
            w()
        if op.has_parsed_properties():
            w(sigs["setPropertiesFromParsedAttr"].definition())
            self.emit_dict_of_attr(w)
            if not attrs:
                w("  (void)prop;")
            # A parsed dictionary is read in declaration order, so that the
            # first missing or ill-typed key reported is the first declared.
            for a in op.attrs:
                w("  {")
                w("    ::ozrel::Attribute value = dict.get(%s);" % cxx_string(a.name))
                w("    if (!value) {")
                if a.optional:
                    w("      prop.%s = {};" % a.name)
                else:
                    w("      if (emitError)")
                    w("        emitError() << %s;" % cxx_string("expected key entry for %s in DictionaryAttr to set Properties." % a.name))
                    w("      return ::brenvo::failure();")
                if a.constraint.is_any():
                    w("    } else {")
                    w("      prop.%s = value;" % a.name)
                else:
                    w("    } else if (%s) {" % self.kind_test(a, "value"))
                    w("      prop.%s = ::brenvo::cast<%s>(value);" % (a.name, a.constraint.storage))
                    self.emit_refused_value(w, a, "    ")
                w("    }")
                w("  }")
            w("  for (const ::ozrel::NamedAttribute &entry : dict.getValue()) {")
            w("    ::brenvo::StringRef key = entry.getName().getValue();")
            cond = " && ".join("key != %s" % cxx_string(a.name) for a in attrs) or "true"
            w("    if (%s) {" % cond)
            w("      if (emitError)")
            w("        emitError() << \"unknown key '\" << key << \"' when parsing properties dictionary\";")
            w("      return ::brenvo::failure();")
            w("    }")
            w("  }")
            w("  return ::brenvo::success();")
            w("}")
            w()

    def property_signatures(self):
        """The property hooks the class has, by name."""
        op = self.op
        P = op.props_type()
        LR = "::brenvo::LogicalResult"
        err = ("::brenvo::function_ref<::ozrel::InFlightDiagnostic()>", "emitError", "")
        ctx = ("::ozrel::OZRELContext *", "ctx", "")
        cprop = ("const %s &" % P, "prop", "")
        prop = ("%s &" % P, "prop", "")
        attr = ("::ozrel::Attribute", "attr", "")
        name = ("::brenvo::StringRef", "name", "")
        op_name = ("::ozrel::OperationName", "opName", "")

        def sig(ret, fn, params, static=True):
            return Signature(ret, fn, params, static=static, owner=self.c)
        out = {
            "setPropertiesFromAttr": sig(LR, "setPropertiesFromAttr", [prop, attr, err]),
            "getPropertiesAsAttr": sig("::ozrel::Attribute", "getPropertiesAsAttr", [ctx, cprop]),
            "computePropertiesHash": sig("::brenvo::hash_code", "computePropertiesHash", [cprop]),
            "getInherentAttr": sig("std::optional<::ozrel::Attribute>", "getInherentAttr",
                                   [ctx, cprop, name]),
            "setInherentAttr": sig("void", "setInherentAttr",
                                   [prop, name, ("::ozrel::Attribute", "value", "")]),
            "populateInherentAttrs": sig("void", "populateInherentAttrs",
                                         [ctx, cprop, ("::ozrel::NamedAttrList &", "attrs", "")]),
            "verifyInherentAttrs": sig(LR, "verifyInherentAttrs",
                                       [op_name, ("::ozrel::NamedAttrList &", "attrs", ""), err]),
        }
        if op.has_props():
            out["readProperties"] = sig(LR, "readProperties", [
                ("::ozrel::DialectBytecodeReader &", "reader", ""),
                ("::ozrel::OperationState &", "state", "")])
            out["writeProperties"] = sig("void", "writeProperties", [
                ("::ozrel::DialectBytecodeWriter &", "writer", "")], static=False)
        if any(a.stored for a in op.attrs):
            out["populateDefaultProperties"] = sig("void", "populateDefaultProperties",
                                                   [op_name, ("Properties &", "prop", "")])
        if op.has_parsed_properties():
            out["setPropertiesFromParsedAttr"] = sig(LR, "setPropertiesFromParsedAttr",
                                                     [prop, attr, err])
        return out

    def build_signature(self, params):
        """A generated builder: the builder and the state, then `params`."""
        return Signature("void", "build", [("::ozrel::OpBuilder &", "odsBuilder", ""),
                                           ("::ozrel::OperationState &", "odsState", "")] + params,
                         static=True, owner=self.c)

    def emit_builders(self, w):
        op = self.op
        c = self.c
        for params in self.builders():
            names = [n for _, n, _ in params]
            w(self.build_signature(params).definition())
            w("  (void)odsBuilder;")
            if "attributes" in names:
                self.emit_generic_build(w, params)
            else:
                param_type = {n: t for t, n, _ in params}
                for v in op.operands:
                    if v.variadic:
                        w("  odsState.addOperands(%s);" % v.name)
                    else:
                        w("  odsState.addOperand(%s);" % v.name)
                if op.attrs:
                    w("  Properties &prop = odsState.getOrAddProperties<Properties>();")
                    w("  (void)prop;")
                for a in op.attrs:
                    if param_type[a.name] == a.constraint.storage:
                        w("  prop.%s = %s;" % (a.name, a.name))
                    else:
                        w("  prop.%s = %s;" % (a.name, subst(a.constraint.set, ctx="odsBuilder.getContext()", value=a.name)))
                self.emit_region_adds(w)
                if names and names[0] == "resultTypes":
                    w("  odsState.addTypes(resultTypes);")
                elif op.results and not any(r.name in names for r in op.results):
                    self.emit_typed_infer(w)
                else:
                    for r in op.results:
                        if r.variadic:
                            w("  odsState.addTypes(%s);" % r.name)
                        else:
                            w("  odsState.addType(%s);" % r.name)
            w("}")
            w()

    def emit_typed_infer(self, w):
        """Result types of a typed builder without them, inferred from the state."""
        props = "::ozrel::PropertyRef(odsState.getRawProperties().get())"
        w("  ::brenvo::SmallVector<::ozrel::Type, 2> inferredReturnTypes;")
        w("  if (::brenvo::failed(inferReturnTypes(odsState.getContext(), odsState.location, odsState.operands,")
        w("                                        odsState.attributes.getDictionary(odsState.getContext()),")
        w("                                        %s, ::ozrel::RegionRange(::brenvo::ArrayRef<std::unique_ptr<::ozrel::Region>>(odsState.regions)), inferredReturnTypes)))" % props)
        w("    ::ozrel::detail::reportFatalInferReturnTypesError(odsState);")
        w("  odsState.addTypes(inferredReturnTypes);")

    def emit_region_adds(self, w):
        # Builders make each declared region, empty; the caller fills it.
        for _ in self.op.regions:
            w("  (void)odsState.addRegion();")

    def emit_generic_build(self, w, params):
        op = self.op
        names = [n for _, n, _ in params]
        has_types = "resultTypes" in names
        with_props = "properties" in names
        w("  odsState.addOperands(operands);")
        if with_props:
            if op.has_props():
                w("  odsState.useProperties(const_cast<Properties &>(properties));")
            else:
                w("  (void)properties;")
        w("  odsState.addAttributes(attributes);")
        self.emit_region_adds(w)
        if has_types:
            w("  odsState.addTypes(resultTypes);")
        if op.has_props() and not with_props:
            w("  if (!attributes.empty()) {")
            w("    Properties &prop = odsState.getOrAddProperties<Properties>();")
            w("    if (::brenvo::failed(setPropertiesFromAttr(prop, odsState.attributes.getDictionary(odsState.getContext()), nullptr)))")
            w("      ::brenvo::report_fatal_error(\"Property conversion failed.\");")
            w("  }")
        if has_types:
            return
        derive = [b for b in op.builders if b[:1] == ["result-type-from"]]
        if derive:
            attr_name = derive[0][1]
            if with_props:
                w("  odsState.addType(::brenvo::cast<::ozrel::TypedAttr>(::ozrel::Attribute(properties.%s)).getType());" % attr_name)
            else:
                w("  ::ozrel::Attribute typed;")
                w("  ::ozrel::StringAttr key = odsState.name.getAttributeNames()[%d];"
                  % [a.name for a in op.sorted_attrs()].index(attr_name))
                w("  for (const ::ozrel::NamedAttribute &entry : attributes)")
                w("    if (entry.getName() == key) {")
                w("      typed = entry.getValue();")
                w("      break;")
                w("    }")
                w("  auto typedAttr = ::brenvo::dyn_cast_or_null<::ozrel::TypedAttr>(typed);")
                w("  if (!typedAttr)")
                w("    ::brenvo::report_fatal_error(\"Failed to infer result type(s).\");")
                w("  odsState.addType(typedAttr.getType());")
            return
        # Inferred result types.
        w("  ::brenvo::SmallVector<::ozrel::Type, 2> inferredReturnTypes;")
        props = "::ozrel::PropertyRef(odsState.getRawProperties().get())"
        w("  if (::brenvo::failed(inferReturnTypes(odsState.getContext(), odsState.location, operands,")
        w("                                        odsState.attributes.getDictionary(odsState.getContext()),")
        w("                                        %s, ::ozrel::RegionRange(::brenvo::ArrayRef<std::unique_ptr<::ozrel::Region>>(odsState.regions)), inferredReturnTypes)))" % props)
        w("    ::brenvo::report_fatal_error(\"Failed to infer result type(s).\");")
        w("  odsState.addTypes(inferredReturnTypes);")

    def emit_verify(self, w):
        op = self.op
        c = self.c
        w("::brenvo::LogicalResult %s::verifyInvariantsImpl() {" % c)
        w("  ::ozrel::Operation *odsOp = getOperation();")
        w("  (void)odsOp;")
        if op.attrs:
            w("  Properties &prop = getProperties();")
        for a in op.sorted_attrs():
            if not a.optional:
                w("  if (!prop.%s)" % a.name)
                w("    return emitOpError(%s);" % cxx_string("requires attribute '%s'" % a.name))
        for a in op.attrs:
            if a.constraint.checker is None:
                continue
            w("  if (::brenvo::failed(%s(odsOp, prop.%s, %s)))" % (a.constraint.checker, a.name, cxx_string(a.name)))
            w("    return ::brenvo::failure();")
        # A value of the type the same checker has just passed needs no check of its own.
        last_checker = None
        if op.operands or op.results:
            w("  ::ozrel::Type odsChecked;")
        for kind, values, getter in (("operand", op.operands, "getVEKOperands"), ("result", op.results, "getVEKResults")):
            if not values:
                continue
            if not any(v.variadic for v in values):
                # Fixed groups: value i is operand (result) i; the count traits run first.
                access = "getOperand" if kind == "operand" else "getResult"
                for i, v in enumerate(values):
                    if last_checker is not None and v.constraint.checker != last_checker:
                        w("  odsChecked = ::ozrel::Type();")
                    last_checker = v.constraint.checker
                    w("  {")
                    w("    ::ozrel::Type type = odsOp->%s(%d).getType();" % (access, i))
                    w("    if (type != odsChecked) {")
                    w("      if (::brenvo::failed(%s(odsOp, type, \"%s\", %d)))" % (v.constraint.checker, kind, i))
                    w("        return ::brenvo::failure();")
                    w("      odsChecked = type;")
                    w("    }")
                    w("  }")
                continue
            w("  {")
            w("    unsigned index = 0;")
            for i, v in enumerate(values):
                if last_checker is not None and v.constraint.checker != last_checker:
                    w("    odsChecked = ::ozrel::Type();")
                last_checker = v.constraint.checker
                w("    for (::ozrel::Value value : %s(%d)) {" % (getter, i))
                w("      ::ozrel::Type type = value.getType();")
                w("      if (type != odsChecked) {")
                w("        if (::brenvo::failed(%s(odsOp, type, \"%s\", index)))" % (v.constraint.checker, kind))
                w("          return ::brenvo::failure();")
                w("        odsChecked = type;")
                w("      }")
                w("      ++index;")
                w("    }")
            w("  }")
        for kind, first, second in op.checks:
            a, b = self.type_expr(first), self.type_expr(second)
            # One uniqued type on both sides passes either check; two are answered once per
            # verification.
            w("  {")
            w("    ::ozrel::Type lhs = %s;" % a)
            w("    ::ozrel::Type rhs = %s;" % b)
            if kind == "same-element-type":
                test = "::ozrel::getElementTypeOrSelf(lhs) != ::ozrel::getElementTypeOrSelf(rhs)"
                message = "failed to verify that all of {%s, %s} have same element type" % (first, second)
            else:
                test = "!::ozrel::tosa::constraints::haveSameShape(lhs, rhs)"
                message = "failed to verify that all of {%s, %s} have same shape" % (first, second)
            w("    if (lhs != rhs) {")
            w("      static constexpr char answered = 0;")
            w("      ::ozrel::detail::VerifiedConstraintMemo *memo = ::ozrel::detail::getVerifiedConstraintMemo();")
            w("      if (!memo || !memo->contains(&answered, lhs.getAsOpaquePointer(), rhs.getAsOpaquePointer())) {")
            w("        if (%s)" % test)
            w("          return emitOpError(%s);" % cxx_string(message))
            w("        if (memo)")
            w("          memo->insert(&answered, lhs.getAsOpaquePointer(), rhs.getAsOpaquePointer());")
            w("      }")
            w("    }")
            w("  }")
        for i, r in enumerate(op.regions):
            w("  if (::brenvo::failed(%s(odsOp, odsOp->getRegion(%d), %s, %d)))" % (r.constraint.checker, i, cxx_string(r.name), i))
            w("    return ::brenvo::failure();")
        w("  return ::brenvo::success();")
        w("}")
        w()
        w("::brenvo::LogicalResult %s::verifyInvariants() {" % c)
        if op.on("verify"):
            w("  if (::brenvo::failed(verifyInvariantsImpl()))")
            w("    return ::brenvo::failure();")
            w("  return verify();")
        else:
            w("  return verifyInvariantsImpl();")
        w("}")
        w()

    def emit_operands_types_syntax(self, w):
        """`operands attr-dict : operand-types`, for operations without results."""
        c = self.c
        w("::brenvo::ParseResult %s::parse(::ozrel::OpAsmParser &parser, ::ozrel::OperationState &result) {" % c)
        w("  ::brenvo::SMLoc operandsLoc = parser.getCurrentLocation();")
        w("  ::brenvo::SmallVector<::ozrel::OpAsmParser::UnresolvedOperand, 4> operands;")
        w("  if (parser.parseOperandList(operands))")
        w("    return ::brenvo::failure();")
        w("  if (parser.parseOptionalAttrDict(result.attributes))")
        w("    return ::brenvo::failure();")
        w("  if (parser.parseColon())")
        w("    return ::brenvo::failure();")
        w("  ::brenvo::SmallVector<::ozrel::Type, 4> types;")
        w("  ::ozrel::Type type;")
        w("  ::brenvo::OptionalParseResult first = parser.parseOptionalType(type);")
        w("  if (first.has_value()) {")
        w("    if (::brenvo::failed(*first))")
        w("      return ::brenvo::failure();")
        w("    types.push_back(type);")
        w("    while (::brenvo::succeeded(parser.parseOptionalComma())) {")
        w("      if (parser.parseType(type))")
        w("        return ::brenvo::failure();")
        w("      types.push_back(type);")
        w("    }")
        w("  }")
        w("  return parser.resolveOperands(operands, types, operandsLoc, result.operands);")
        w("}")
        w()
        w("void %s::print(::ozrel::OpAsmPrinter &p) {" % c)
        w("  ::ozrel::Operation *odsOp = getOperation();")
        w("  p.getStream() << ' ';")
        w("  p.printOperands(odsOp->getOperands());")
        w("  p.printOptionalAttrDict(odsOp->getAttrs());")
        w("  p.getStream() << \" : \";")
        w("  bool first = true;")
        w("  for (::ozrel::Type type : odsOp->getOperandTypes()) {")
        w("    if (!first)")
        w("      p.getStream() << \", \";")
        w("    first = false;")
        w("    p.printType(type);")
        w("  }")
        w("}")
        w()

    def type_expr(self, name):
        """C++ expression for the type of operand, result or attribute `name`."""
        op = self.op
        if any(v.name == name for v in op.operands + op.results):
            return "get%s().getType()" % camel(name)
        return "::brenvo::cast<::ozrel::TypedAttr>(::ozrel::Attribute(getProperties().%s)).getType()" % name

    def emit_syntax(self, w):
        op = self.op
        c = self.c
        if op.syntax == "enum":
            w("::brenvo::ParseResult %s::parse(::ozrel::OpAsmParser &parser, ::ozrel::OperationState &result) {" % c)
            a = op.enum_attr
            k = a.constraint
            key = cxx_string(a.name)
            w("  return ::ozrel::tosa::parseWithEnumHandling<::ozrel::tosa::%s>(parser, result, %s);"
              % (op.enum, key))
            w("}")
            w()
            w("void %s::print(::ozrel::OpAsmPrinter &p) {" % c)
            self.emit_print_attr_list(w)
            if a.default is None:
                w("  ::ozrel::tosa::printWithEnumHandling(p, getOperation(), %s, odsAttrs, {});" % key)
            else:
                # The enumeration holding its default is left out: the
                # properties take the default back when the text is read.
                w("  ::brenvo::StringRef elided;")
                w("  if (%s attr = getProperties().%s; attr && %s == %s)" % (
                    k.storage, a.name, subst(k.get, self="attr"), subst(k.constant, default=a.default)))
                w("    elided = %s;" % key)
                w("  ::ozrel::tosa::printWithEnumHandling(p, getOperation(), %s, odsAttrs, elided);" % key)
            w("}")
            w()
            return
        if op.syntax == "operands-types":
            self.emit_operands_types_syntax(w)
            return
        if op.syntax not in ("default", "default-unresolved"):
            return
        w("::brenvo::ParseResult %s::parse(::ozrel::OpAsmParser &parser, ::ozrel::OperationState &result) {" % c)
        w("  ::brenvo::SMLoc operandsLoc = parser.getCurrentLocation();")
        w("  (void)operandsLoc;")
        w("  ::brenvo::SmallVector<::ozrel::OpAsmParser::UnresolvedOperand, 4> operands;")
        w("  if (parser.parseOperandList(operands))")
        w("    return ::brenvo::failure();")
        w("  ::brenvo::SMLoc attrLoc = parser.getCurrentLocation();")
        w("  if (parser.parseOptionalAttrDict(result.attributes))")
        w("    return ::brenvo::failure();")
        if op.has_props():
            w("  if (::brenvo::failed(verifyInherentAttrs(result.name, result.attributes, [&]() {")
            w("        ::ozrel::InFlightDiagnostic diag = parser.emitError(attrLoc);")
            w("        diag << \"'\" << result.name.getStringRef() << \"' op \";")
            w("        return diag;")
            w("      })))")
            w("    return ::brenvo::failure();")
        else:
            w("  (void)attrLoc;")
        w("  ::ozrel::FunctionType fnType;")
        w("  if (parser.parseColonType(fnType))")
        w("    return ::brenvo::failure();")
        w("  result.addTypes(fnType.getResults());")
        if op.syntax == "default-unresolved":
            w("  // The operand list is read for its syntax only; nothing resolves it.")
            w("  return ::brenvo::success();")
        else:
            w("  return parser.resolveOperands(operands, fnType.getInputs(), operandsLoc, result.operands);")
        w("}")
        w()
        w("void %s::print(::ozrel::OpAsmPrinter &p) {" % c)
        w("  ::ozrel::Operation *odsOp = getOperation();")
        w("  if (odsOp->getNumOperands() != 0) {")
        w("    p.getStream() << ' ';")
        w("    p.printOperands(odsOp->getOperands());")
        w("  }")
        elidable = [a for a in op.attrs if a.default is not None and not a.stored]
        if elidable:
            w("  ::brenvo::SmallVector<::brenvo::StringRef, %d> elided;" % len(elidable))
            for a in elidable:
                k = a.constraint
                w("  if (%s attr = getProperties().%s; attr && %s == %s)" % (
                    k.storage, a.name, subst(k.get, self="attr"), subst(k.constant, default=a.default)))
                w("    elided.push_back(%s);" % cxx_string(a.name))
        if op.has_props():
            self.emit_print_attr_list(w)
            w("  p.printOptionalAttrDict(odsAttrs%s);" % (", elided" if elidable else ""))
        else:
            w("  p.printOptionalAttrDict(odsOp->getAttrs());")
        w("  p.getStream() << \" : \";")
        w("  p.printFunctionalType(odsOp);")
        w("}")
        w()

    def emit_print_attr_list(self, w):
        """Emits `odsAttrs`: the attributes of the operation in name order, as
        getAttrs() has them, without building a dictionary for the common case
        of an operation with no discardable attributes."""
        op = self.op
        attrs = op.sorted_attrs()
        w("  ::brenvo::SmallVector<::ozrel::NamedAttribute, %d> odsAttrs;" % max(len(attrs), 1))
        w("  if (!getOperation()->getDiscardableAttrs().empty()) {")
        w("    ::brenvo::ArrayRef<::ozrel::NamedAttribute> odsAll = getOperation()->getAttrs();")
        w("    odsAttrs.append(odsAll.begin(), odsAll.end());")
        if attrs:
            w("  } else {")
            w("    ::brenvo::ArrayRef<::ozrel::StringAttr> odsNames = getOperation()->getName().getAttributeNames();")
            w("    const Properties &odsProps = getProperties();")
            for i, a in enumerate(attrs):
                w("    if (odsProps.%s)" % a.name)
                w("      odsAttrs.push_back(::ozrel::NamedAttribute(odsNames[%d], ::ozrel::Attribute(odsProps.%s)));" % (i, a.name))
        w("  }")


# ------------------------------------------------------------ the files

HEADER_INCLUDES = [
    "brenvo/ArrayRef.h",
    "brenvo/Hashing.h",
    "brenvo/LogicalResult.h",
    "brenvo/STLFunctionalExtras.h",
    "brenvo/StringRef.h",
    "ozrel/IR/Builders.h",
    "ozrel/IR/BuiltinAttributes.h",
    "ozrel/IR/BuiltinTypes.h",
    "ozrel/IR/ImplicitLocOpBuilder.h",
    "ozrel/IR/OpDefinition.h",
    "ozrel/IR/OpImplementation.h",
    "ozrel/IR/OperationSupport.h",
    "tosa/TosaAttributes.h",
    "tosa/TosaInterfaces.h",
    "tosa/TosaTraits.h",
    "tosa/TosaTypes.h",
]


def family_header(family, ops, all_classes):
    w = Writer()
    guard = "TOSA_GENERATED_%s_H" % family.upper()
    w("// Generated by tools/opgen from %s: do not edit." % (ops[0].source.rsplit(":", 1)[0] if ops else family))
    w("#ifndef %s" % guard)
    w("#define %s" % guard)
    w()
    includes = list(HEADER_INCLUDES)
    for op in ops:
        for t in op.active_traits():
            if t.include and t.include not in includes:
                includes.append(t.include)
        for hook in op.vocab_hooks.values():
            if op.on(hook.name) and hook.include and hook.include not in includes:
                includes.append(hook.include)
        if op.result_names and "ozrel/IR/OpAsmInterface.h" not in includes:
            includes.append("ozrel/IR/OpAsmInterface.h")
    for inc in includes:
        w("#include \"%s\"" % inc)
    w()
    w("#include <optional>")
    w("#include <utility>")
    w()
    w("namespace ozrel {")
    w("class DialectBytecodeReader;")
    w("class DialectBytecodeWriter;")
    w("class RewritePatternSet;")
    w("} // namespace ozrel")
    w()
    w("namespace ozrel::tosa {")
    w()
    w("// Every operation class of the dialect, for traits that name another one.")
    for name in all_classes:
        w("class %s;" % name)
    w()
    for op in ops:
        OpEmitter(op).emit_decl(w)
    w("} // namespace ozrel::tosa")
    w()
    w("#endif // %s" % guard)
    return w.text()


def family_source(family, ops):
    w = Writer()
    w("// Generated by tools/opgen from %s: do not edit." % (ops[0].source.rsplit(":", 1)[0] if ops else family))
    w("#include \"tosa/%s.h\"" % family)
    w()
    w("#include \"brenvo/ErrorHandling.h\"")
    w("#include \"ozrel/Bytecode/BytecodeImplementation.h\"")
    w("#include \"ozrel/IR/Diagnostics.h\"")
    w("#include \"tosa/Availability.h\"")
    w("#include \"tosa/ConstraintCheckers.h\"")
    if any(op.syntax == "enum" for op in ops):
        w("#include \"support/EnumSyntax.h\"")
    if any(op.zero_points for op in ops):
        w("#include \"tosa/ZeroPoint.h\"")
    if any(op.infer == "broadcast" for op in ops):
        w("#include \"tosa/ShapeUtils.h\"")
    if any(op.checks for op in ops):
        w("#include \"support/ConstraintPredicates.h\"")
    w()
    w("namespace ozrel::tosa {")
    w()
    w("using namespace ::ozrel::tosa::detail::checkers;")
    w()
    for op in ops:
        OpEmitter(op).emit_def(w)
    # The operation models are instantiated here, family by family, so that
    # no translation unit instantiates them all.
    w("namespace detail {")
    w("template <typename OpT>")
    w("void registerOperation(::ozrel::Dialect &dialect) {")
    w("  ::ozrel::RegisteredOperationName::insert<OpT>(dialect);")
    w("}")
    w()
    for op in ops:
        w("template void registerOperation<%s>(::ozrel::Dialect &dialect);" % op.cls)
    w("} // namespace detail")
    w()
    w("} // namespace ozrel::tosa")
    return w.text()


def registration_header(all_ops):
    w = Writer()
    w("// Generated by tools/opgen: the registration of the operation classes.")
    w("#ifndef TOSA_GENERATED_TOSAOPSREGISTRATION_H")
    w("#define TOSA_GENERATED_TOSAOPSREGISTRATION_H")
    w()
    w("namespace ozrel {")
    w("class Dialect;")
    w("} // namespace ozrel")
    w()
    w("namespace ozrel::tosa {")
    w()
    for name in sorted(op.cls for op in all_ops):
        w("class %s;" % name)
    w()
    w("namespace detail {")
    w("/// Registers OpT with `dialect`; instantiated in the family source of OpT.")
    w("template <typename OpT>")
    w("void registerOperation(::ozrel::Dialect &dialect);")
    w("} // namespace detail")
    w()
    w("/// Registers every operation class in the order of `Ops`.")
    w("template <typename... Ops>")
    w("void registerOperations(::ozrel::Dialect &dialect) {")
    w("  (detail::registerOperation<Ops>(dialect), ...);")
    w("}")
    w()
    # The operations promised an interface another library implements.
    for iface, cpp in sorted(PROMISABLE.items()):
        # In the order of the entries, tables in the order given.
        promised = [op.cls for op in all_ops if iface in op.promises]
        w("/// The operations promised the %s (by another library)." % iface)
        w("#define TOSA_PROMISED_%s %s" % (iface.upper(), ", ".join(promised)))
    w()
    w("} // namespace ozrel::tosa")
    w()
    w("#endif // TOSA_GENERATED_TOSAOPSREGISTRATION_H")
    return w.text()

