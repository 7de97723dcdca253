# Sources of the framework services: operating system, statistics, temporary files, signals,
# usage record, encryption, containers and helpers.
set(OSPREY_SERVICES_SOURCES
)
