// Reading the package description with libxml2: the parsed document as an
// owned handle and the two lookups every reader of it makes.
#ifndef REPOSITORY_PACKAGE_XML_H
#define REPOSITORY_PACKAGE_XML_H

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>

namespace packagexml {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// The file parsed without network access or messages on the terminal; null
// when it is missing or not well-formed.
inline Doc read(const char* path)
{
    return Doc(xmlReadFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

inline bool named(const xmlNode* node, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The text of the attribute's first child, when there is one.
inline bool attribute(const xmlNode* element, const char* name, std::string& value)
{
    for (const xmlAttr* a = element->properties; a; a = a->next) {
        if (xmlStrcmp(a->name, reinterpret_cast<const xmlChar*>(name)) != 0)
            continue;
        if (!a->children || !a->children->content)
            return false;
        value = reinterpret_cast<const char*>(a->children->content);
        return true;
    }
    return false;
}

} // namespace packagexml

#endif
